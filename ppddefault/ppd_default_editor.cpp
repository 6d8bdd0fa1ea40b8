/*
 * Edits a PPD through a sibling temporary file. The constructor checks the path with lstat,
 * records its owner, group and mode, opens it and creates the temporary file; rewriteDefaults
 * copies the lines across and calls commit, which syncs the file, gives it the recorded ownership
 * and mode and renames it over the PPD. The destructor unlinks any temporary file that did not
 * become the PPD. rewriteDefaults and commit return at once on a failed editor, so the first
 * failure is the one reported.
 */
#include "ppd_default_editor.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "default_line.h"
#include "temp_cleanup.h"

namespace {

constexpr const char* kMessagePrefix = "ppddefault: ";
constexpr const char* kRandomTemplate = "XXXXXX";
constexpr mode_t kPermissionBits = 07777;

std::string systemErrorText(int errorNumber) {
  return std::strerror(errorNumber);
}

// Records a failure, keeping the first reason given.
void fail(PpdDefaultEditor& editor, const std::string& text) {
  if (!editor.failed) {
    editor.errorText = text;
  }
  editor.failed = true;
}

// An errorNumber of 0 means no system error is known, so only the prefixed text is kept, e.g.
// "ppddefault: cannot write X" and a newline.
void failWithError(PpdDefaultEditor& editor, const std::string& what, int errorNumber) {
  std::string text = kMessagePrefix + what;
  if (errorNumber != 0) {
    text += ": " + systemErrorText(errorNumber);
  }
  fail(editor, text + "\n");
}

// Returns the folder part of a path: "/a/b.ppd" gives "/a", "/b.ppd" gives "/", and "b.ppd" gives
// ".".
std::string folderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  if (slash == 0) {
    return "/";
  }
  return path.substr(0, slash);
}

// Makes the rename itself durable. The PPD is whole either way, so a folder
// that cannot be synced is not an error.
void syncFolder(const std::string& folder) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor >= 0) {
    fsync(descriptor);
    close(descriptor);
  }
}

void createTemporaryFile(PpdDefaultEditor& editor) {
  const std::string pattern = editor.ppdPath + kTmpPathInfix + kRandomTemplate;
  // mkostemp replaces the six X characters in place, so it needs a writable, NUL-terminated copy
  // of the pattern rather than the string's own buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int descriptor = mkostemp(name.data(), O_CLOEXEC);
  if (descriptor < 0) {
    failWithError(editor, "cannot create a temporary file beside " + editor.ppdPath, errno);
    return;
  }
  editor.tmpPath = name.data();
  editor.tmpDescriptor = descriptor;
  editor.tmpExists = true;
  armTempCleanup(editor.tmpPath);

  editor.output.open(editor.tmpPath, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!editor.output.is_open()) {
    failWithError(editor, "cannot write " + editor.tmpPath, errno);
  }
}

}  // namespace

PpdDefaultEditor::PpdDefaultEditor(const std::string& path) : ppdPath(path) {
  // Checked before opening so that a folder, device or FIFO is neither read
  // nor replaced, and a symbolic link is not turned into a plain file.
  struct stat status;
  if (lstat(ppdPath.c_str(), &status) != 0) {
    fail(*this, systemErrorText(errno) + "\n");
    return;
  }
  if (!S_ISREG(status.st_mode)) {
    fail(*this, std::string(kMessagePrefix) + ppdPath + ": not a regular file\n");
    return;
  }
  ppdOwner = status.st_uid;
  ppdGroup = status.st_gid;
  ppdMode = status.st_mode & kPermissionBits;

  // Cleared first because a failed stream open need not set errno; when it stays 0 the generic
  // "cannot read" text is used instead of a system message.
  errno = 0;
  input.open(ppdPath, std::ios::in | std::ios::binary);
  if (!input.is_open()) {
    const int openError = errno;
    if (openError != 0) {
      fail(*this, systemErrorText(openError) + "\n");
    } else {
      fail(*this, std::string(kMessagePrefix) + "cannot read " + ppdPath + "\n");
    }
    return;
  }
  createTemporaryFile(*this);
}

PpdDefaultEditor::~PpdDefaultEditor() {
  if (input.is_open()) {
    input.close();
  }
  if (output.is_open()) {
    output.close();
  }
  if (tmpDescriptor >= 0) {
    close(tmpDescriptor);
    tmpDescriptor = -1;
  }
  // Still true after a failed rename, so a temporary file that could not take the PPD's name is
  // removed here.
  if (tmpExists) {
    unlink(tmpPath.c_str());
    tmpExists = false;
    disarmTempCleanup();
  }
}

void rewriteDefaults(PpdDefaultEditor& editor, const OptionPairs& pairs) {
  if (editor.failed) {
    return;
  }
  errno = 0;
  std::string line;
  // getline splits on '\n' only and still delivers a last line without one, so a trailing '\r'
  // stays in unchanged lines, while every written line gets a '\n'.
  while (std::getline(editor.input, line)) {
    const int index = matchDefaultLine(line, pairs.keys);
    if (index == kNoMatchingKey) {
      editor.output << line << '\n';
    } else {
      editor.output << buildDefaultLine(pairs.keys, pairs.values, index) << '\n';
    }
  }
  // bad() rather than fail(): the loop always ends with failbit set at end of file, so only bad()
  // marks a real read error.
  if (editor.input.bad()) {
    failWithError(editor, "cannot read " + editor.ppdPath, errno);
    return;
  }
  if (!editor.output) {
    failWithError(editor, "cannot write " + editor.tmpPath, errno);
    return;
  }
  commit(editor);
}

void commit(PpdDefaultEditor& editor) {
  if (editor.failed) {
    return;
  }
  editor.input.close();
  // Cleared so errno after the close reflects only the close; closing the stream flushes its
  // buffered text, so a write error that shows only at that flush sets fail() below.
  errno = 0;
  editor.output.close();
  if (editor.output.fail()) {
    failWithError(editor, "cannot write " + editor.tmpPath, errno);
    return;
  }
  // The data must be on disk before the new name points at it.
  if (fsync(editor.tmpDescriptor) != 0) {
    failWithError(editor, "cannot write " + editor.tmpPath, errno);
    return;
  }
  struct stat status;
  if (fstat(editor.tmpDescriptor, &status) != 0) {
    failWithError(editor, "cannot inspect " + editor.tmpPath, errno);
    return;
  }
  // Owner first: changing it may clear set-id bits that the mode restores.
  if ((status.st_uid != editor.ppdOwner || status.st_gid != editor.ppdGroup) &&
      fchown(editor.tmpDescriptor, editor.ppdOwner, editor.ppdGroup) != 0) {
    failWithError(editor, "cannot give " + editor.tmpPath + " the owner of " + editor.ppdPath,
                  errno);
    return;
  }
  if (fchmod(editor.tmpDescriptor, editor.ppdMode) != 0) {
    failWithError(editor, "cannot give " + editor.tmpPath + " the mode of " + editor.ppdPath,
                  errno);
    return;
  }
  // tmpDescriptor is set to -1 before close so the destructor never closes it a second time, even
  // when close reports an error.
  const int descriptor = editor.tmpDescriptor;
  editor.tmpDescriptor = -1;
  if (close(descriptor) != 0) {
    failWithError(editor, "cannot write " + editor.tmpPath, errno);
    return;
  }
  if (rename(editor.tmpPath.c_str(), editor.ppdPath.c_str()) != 0) {
    failWithError(editor, "cannot replace " + editor.ppdPath, errno);
    return;
  }
  // Past the rename the temporary name is the PPD itself, so the destructor must no longer unlink
  // it.
  editor.tmpExists = false;
  disarmTempCleanup();
  syncFolder(folderOf(editor.ppdPath));
}

bool failed(const PpdDefaultEditor& editor) {
  return editor.failed;
}
