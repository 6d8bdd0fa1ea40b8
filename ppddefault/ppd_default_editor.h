// Rewriting the default choices of one PPD file.
//
// The PPD is read line by line and the edited text goes to a new file beside
// it (same folder, so same file system). Only when that file is complete and
// on disk, with the PPD's owner, group and mode, does it replace the PPD in a
// single rename. Whatever goes wrong before that, or if the program is killed,
// the PPD stays exactly as it was: the scheduler never sees an empty,
// shortened or half-written file.
#ifndef PPDDEFAULT_PPD_DEFAULT_EDITOR_H
#define PPDDEFAULT_PPD_DEFAULT_EDITOR_H

#include <fstream>
#include <string>

#include <sys/types.h>

#include "option_pairs.h"

// The temporary file is the PPD path + this + six random characters, created
// exclusively, so that two runs never share one.
constexpr const char* kTmpPathInfix = ".tmp.";

struct PpdDefaultEditor {
  std::ifstream input;
  std::string ppdPath;
  std::ofstream output;
  std::string tmpPath;
  bool failed = false;

  // Why the run failed, one line ending in "\n"; empty while it has not.
  std::string errorText;
  // The temporary file's descriptor, kept open to sync it and to give it the
  // PPD's owner and mode; -1 when closed.
  int tmpDescriptor = -1;
  // True while the temporary file exists under tmpPath.
  bool tmpExists = false;
  uid_t ppdOwner = 0;
  gid_t ppdGroup = 0;
  mode_t ppdMode = 0;

  // Opens the PPD for reading and creates the temporary file beside it. When
  // the PPD cannot be opened, errorText is the system's text for the error
  // and nothing is created.
  explicit PpdDefaultEditor(const std::string& path);
  // Closes what is open and removes the temporary file unless it became the PPD.
  ~PpdDefaultEditor();

  PpdDefaultEditor(const PpdDefaultEditor&) = delete;
  PpdDefaultEditor& operator=(const PpdDefaultEditor&) = delete;
};

// Writes the PPD's lines to the temporary file, each "*Default" line that a
// key governs replaced by buildDefaultLine, every line ending in "\n"; then
// commits. Does nothing on an editor that has failed.
void rewriteDefaults(PpdDefaultEditor& editor, const OptionPairs& pairs);

// Puts the complete temporary file in the PPD's place: syncs it, gives it the
// PPD's owner, group and mode, and renames it over the PPD. On any failure the
// PPD is left untouched and the editor is marked failed.
void commit(PpdDefaultEditor& editor);

bool failed(const PpdDefaultEditor& editor);

#endif
