/*
 * Keeps a user's per-queue Key=Value file in the form the filter reads, and writes it without
 * following symbolic links. The pure functions check names, keys and values, split text into lines
 * and back, and edit lines so each key keeps one line in its first place. readUserConfigFile opens
 * without following links and only accepts a plain file below the size limit. writeUserConfigFile
 * checks the names, then opens the user's folder by descriptor below the root. It writes a private
 * temporary file in that folder, gives it group lp and its mode, syncs it, and renames it over the
 * old file.
 */
#include "user_config_file.h"

#include "signal_block.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns false for an empty text. It returns true as soon as one character passes
// isControlCharacter.
bool hasControlCharacter(const std::string& text) {
    for (char character : text) {
        if (isControlCharacter(character)) return true;
    }
    return false;
}

// Reads errno when called. Callers therefore build the message before any other call, such as
// close, that could change errno.
std::string describeErrno(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Closes a descriptor when it goes out of scope.
struct FileDescriptor {
    // -1 means there is nothing to close. A holder that closes the descriptor itself sets fd to -1
    // so the destructor does not close it again.
    int fd = -1;
    explicit FileDescriptor(int descriptor) : fd(descriptor) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd >= 0) close(fd);
    }
};

// write may take fewer bytes than asked, so the loop goes on from the count written so far. An
// interrupted call is retried, and any other failure returns false with errno left set for
// describeErrno. An empty text returns true without writing.
bool writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(fd, text.data() + written, text.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// Opens the user's folder below the root, creating what is missing, and
// gives it the folder's owner, group and mode.
int openUserFolder(const std::string& root, const std::string& user, gid_t group,
                   std::string& error) {
    // An existing root is accepted as it is. Its mode is only applied when mkdir creates it, and
    // the umask can still narrow it then.
    if (mkdir(root.c_str(), kUserConfigRootMode) != 0 && errno != EEXIST) {
        error = describeErrno("cannot create", root);
        return -1;
    }
    // Later steps resolve the user's name relative to this descriptor, so they all act inside the
    // same root directory.
    FileDescriptor rootFd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (rootFd.fd < 0) {
        error = describeErrno("cannot open", root);
        return -1;
    }
    const std::string folder = userConfigFolder(root, user);
    if (mkdirat(rootFd.fd, user.c_str(), kUserConfigFolderMode) != 0 && errno != EEXIST) {
        error = describeErrno("cannot create", folder);
        return -1;
    }
    // O_NOFOLLOW makes this fail when the user's entry is a symbolic link. A link in place of the
    // folder is therefore refused, never followed.
    const int folderFd =
        openat(rootFd.fd, user.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) {
        error = describeErrno("cannot open the folder", folder);
        return -1;
    }
    // Owner, group and mode are set on the opened folder each time, not only at creation. A folder
    // that already existed with wider rights is narrowed, and the umask cannot widen the result.
    if (fchown(folderFd, geteuid(), group) != 0) {
        error = describeErrno("cannot give group " + std::string(kUserConfigGroup) + " to", folder);
        // The error text is built before close runs, because close may change errno.
        close(folderFd);
        return -1;
    }
    if (fchmod(folderFd, kUserConfigFolderMode) != 0) {
        error = describeErrno("cannot set the mode of", folder);
        close(folderFd);
        return -1;
    }
    // The caller owns the returned descriptor. On every failure the result is -1 and error holds
    // the message.
    return folderFd;
}

}  // namespace

// Copies the key so the result stays valid apart from line.
std::optional<std::string> lineKey(const std::string& line) {
    std::optional<std::string_view> key = configLineKey(line);
    if (!key) return std::nullopt;
    return std::string(*key);
}

bool isValidNameComponent(const std::string& name) {
    // A NUL byte is a control character, so c_str() sees the whole name.
    return !hasControlCharacter(name) && isPathComponent(name.c_str());
}

// With kMaxConfigKeyLength at 255, a key of 256 characters fails. "=" is refused because the first
// "=" ends the key on read.
bool isValidConfigKey(const std::string& key) {
    return !key.empty() && key.size() <= kMaxConfigKeyLength &&
           key.find('=') == std::string::npos && !hasControlCharacter(key);
}

bool isValidConfigValue(const std::string& value) {
    return value.size() <= kMaxConfigValueLength && !hasControlCharacter(value);
}

bool isCredentialKey(const std::string& key) {
    return key == kLoginNameKey || key == kLoginPasswordKey;
}

std::string userConfigFolder(const std::string& root, const std::string& user) {
    return root + "/" + user;
}

std::string userConfigPath(const std::string& root, const std::string& user,
                           const std::string& queue) {
    return userConfigFolder(root, user) + "/" + queue + kUserConfigSuffix;
}

bool fitsFilterPath(const std::string& user, const std::string& queue) {
    return userConfigFilePath(kDefaultUserConfigRoot, user.c_str(), queue.c_str()).has_value();
}

// Lines are split only at '\n', so a '\r' stays at the end of its line. A final line end adds no
// empty line, "" gives no lines at all, and "A\n\nB" keeps its empty middle line.
ConfigLines parseConfigText(const std::string& text) {
    ConfigLines config;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            config.lines.push_back(text.substr(start));
            break;
        }
        config.lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return config;
}

// Every line gets a '\n', including the last. Parsing the result gives the same lines back as long
// as no line holds a '\n' of its own.
std::string formatConfigText(const ConfigLines& config) {
    std::string text;
    for (const std::string& line : config.lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// A line without "=" has no key and never compares equal. The value is everything after the key
// and the "=", including any later "=" or a trailing '\r'.
std::optional<std::string> findConfigValue(const ConfigLines& config, const std::string& key) {
    for (const std::string& line : config.lines) {
        if (lineKey(line) == key) return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

// Lines are moved into a new vector, so config.lines is only read before it is replaced. Example:
// A=1, B=2, A=3 with A=new gives A=new, B=2. The first line keeps its place and the later A line
// is dropped.
void setConfigValue(ConfigLines& config, const std::string& key, const std::string& value) {
    const std::string newLine = key + "=" + value;
    bool placed = false;
    std::vector<std::string> kept;
    kept.reserve(config.lines.size() + 1);
    for (std::string& line : config.lines) {
        if (lineKey(line) == key) {
            if (!placed) kept.push_back(newLine);
            placed = true;
        } else {
            kept.push_back(std::move(line));
        }
    }
    if (!placed) kept.push_back(newLine);
    config.lines = std::move(kept);
}

// The count is the number of lines dropped. It is 0 when the key is absent.
std::size_t removeConfigKey(ConfigLines& config, const std::string& key) {
    const std::size_t before = config.lines.size();
    std::vector<std::string> kept;
    for (std::string& line : config.lines) {
        if (lineKey(line) != key) kept.push_back(std::move(line));
    }
    config.lines = std::move(kept);
    return before - config.lines.size();
}

ConfigFileResult readUserConfigFile(const std::string& root, const std::string& user,
                                    const std::string& queue) {
    ConfigFileResult result;
    const std::string path = userConfigPath(root, user, queue);
    // O_NOFOLLOW makes a link at the file's place fail, giving Failed rather than Missing.
    // O_NONBLOCK keeps an open of a FIFO from waiting before the plain-file check refuses it.
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (file.fd < 0) {
        // ENOENT also covers a missing user folder or root, so all three count as Missing.
        if (errno == ENOENT) {
            result.status = ConfigFileStatus::Missing;
        } else {
            result.error = describeErrno("cannot open", path);
        }
        return result;
    }
    // status stays Failed unless the whole read succeeds, so each early return reports Failed with
    // error set.
    struct stat status;
    if (fstat(file.fd, &status) != 0) {
        result.error = describeErrno("cannot examine", path);
        return result;
    }
    if (!S_ISREG(status.st_mode)) {
        result.error = path + " is not a plain file";
        return result;
    }
    if (static_cast<unsigned long long>(status.st_size) > kMaxUserConfigFileSize) {
        result.error = path + " is too large for a configuration file";
        return result;
    }
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t count = read(file.fd, chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR) continue;
            result.error = describeErrno("cannot read", path);
            return result;
        }
        if (count == 0) break;
        text.append(chunk, static_cast<std::size_t>(count));
        // The size is checked again while reading, because the file can grow after fstat.
        if (text.size() > kMaxUserConfigFileSize) {
            result.error = path + " is too large for a configuration file";
            return result;
        }
    }
    result.config = parseConfigText(text);
    result.status = ConfigFileStatus::Ok;
    return result;
}

WriteResult writeUserConfigFile(const std::string& root, const std::string& user,
                                const std::string& queue, const ConfigLines& config) {
    WriteResult result;
    // Checking the names first keeps user and queue to single path components below the root.
    if (!isValidNameComponent(user) || !isValidNameComponent(queue)) {
        result.error = "user and queue must be plain names";
        return result;
    }
    const struct group* lpGroup = getgrnam(kUserConfigGroup);
    if (lpGroup == nullptr) {
        result.error = std::string("group ") + kUserConfigGroup + " does not exist";
        return result;
    }
    const gid_t group = lpGroup->gr_gid;

    FileDescriptor folder(openUserFolder(root, user, group, result.error));
    if (folder.fd < 0) return result;

    const std::string path = userConfigPath(root, user, queue);
    const std::string fileName = queue + kUserConfigSuffix;
    // Adding the process id gives each writer its own temporary name.
    const std::string tempName = fileName + ".new." + std::to_string(getpid());
    const std::string text = formatConfigText(config);

    // Held off while a temporary copy of the file exists, so that an
    // interrupted edit cannot leave one behind.
    CleanupSignalBlock signalsHeld;
    // O_EXCL fails on any existing entry of that name, including a link. Mode 0600 keeps others
    // out until fchmod sets the final mode.
    FileDescriptor temp(openat(folder.fd, tempName.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (temp.fd < 0) {
        result.error = describeErrno("cannot create a new copy of", path);
        return result;
    }
    bool written = true;
    // Group, then mode, then contents, then fsync. The file has its final rights and data on disk
    // before it takes the old file's place.
    if (fchown(temp.fd, geteuid(), group) != 0) {
        result.error = describeErrno("cannot give group " + std::string(kUserConfigGroup) + " to", path);
        written = false;
    } else if (fchmod(temp.fd, kUserConfigFileMode) != 0) {
        result.error = describeErrno("cannot set the mode of", path);
        written = false;
    } else if (!writeAll(temp.fd, text) || fsync(temp.fd) != 0) {
        result.error = describeErrno("cannot write", path);
        written = false;
    }
    // A failed close can mean the data was not written, so its result is checked too. Setting fd
    // to -1 stops the holder from closing again.
    const int closeResult = close(temp.fd);
    temp.fd = -1;
    if (written && closeResult != 0) {
        result.error = describeErrno("cannot write", path);
        written = false;
    }
    // rename replaces a symbolic link in the file's place instead of
    // following it.
    if (written && renameat(folder.fd, tempName.c_str(), folder.fd, fileName.c_str()) != 0) {
        result.error = describeErrno("cannot replace", path);
        written = false;
    }
    // On any failure after creation, the temporary file is removed so it is not left in the
    // folder.
    if (!written) {
        unlinkat(folder.fd, tempName.c_str(), 0);
        return result;
    }
    result.ok = true;
    return result;
}
