// Editing a user's configuration file for one queue, as orbconfig does.
//
// The file is "<root>/<user>/<queue>.cfg" (root kDefaultUserConfigRoot)
// with one Key=Value line per setting. The filter reads the first line whose
// text before the first "=" equals the key, so editing keeps exactly one line
// per key. The filter runs as user lp: the user's folder and the file belong
// to the editing account (root) and group lp, with no access for others,
// because the file may hold a mail address, box passwords and the device
// login.
#ifndef ORBFILTER_USER_CONFIG_FILE_H
#define ORBFILTER_USER_CONFIG_FILE_H

#include "job_settings.h"

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

inline constexpr char kUserConfigSuffix[] = ".cfg";
inline constexpr char kUserConfigGroup[] = "lp";

// The filter formats each value it writes into PJL in a 1024-byte buffer.
inline constexpr std::size_t kMaxConfigValueLength = 1023;
inline constexpr std::size_t kMaxConfigKeyLength = 255;

inline constexpr mode_t kUserConfigRootMode = 0755;
inline constexpr mode_t kUserConfigFolderMode = 0750;
inline constexpr mode_t kUserConfigFileMode = 0640;

// Keys whose values are stored encrypted (see credential.h).
inline constexpr char kLoginNameKey[] = "UserLoginName";
inline constexpr char kLoginPasswordKey[] = "UserLoginPass";

// The lines of a configuration file, without their line ends.
struct ConfigLines {
    std::vector<std::string> lines;
};

// The key of a line: the text before its first "=", or nothing when the line
// holds no "=" (such a line never matches any key in the filter).
std::optional<std::string> lineKey(const std::string& line);

// A user or queue name that makes one plain path component: not empty, no
// "/", not "." or "..", no control characters.
bool isValidNameComponent(const std::string& name);
// A key: not empty, no "=", no control characters, at most 255 characters.
bool isValidConfigKey(const std::string& key);
// A value the filter can use: no control characters (a line end would start
// a new key line, and the value travels into PJL lines) and at most 1023
// characters.
bool isValidConfigValue(const std::string& value);
bool isCredentialKey(const std::string& key);

std::string userConfigFolder(const std::string& root, const std::string& user);
std::string userConfigPath(const std::string& root, const std::string& user,
                           const std::string& queue);
// Whether the filter's own path for this user and queue fits its buffer
// (userConfigFilePath under kDefaultUserConfigRoot).
bool fitsFilterPath(const std::string& user, const std::string& queue);

ConfigLines parseConfigText(const std::string& text);
std::string formatConfigText(const ConfigLines& config);

// The value of the first line with this key, as the filter would read it.
std::optional<std::string> findConfigValue(const ConfigLines& config, const std::string& key);
// Puts key=value in place of the first line with that key (or at the end)
// and drops later lines with the same key.
void setConfigValue(ConfigLines& config, const std::string& key, const std::string& value);
// Drops every line with this key; returns how many there were.
std::size_t removeConfigKey(ConfigLines& config, const std::string& key);

enum class ConfigFileStatus { Ok, Missing, Failed };

struct ConfigFileResult {
    ConfigFileStatus status = ConfigFileStatus::Failed;
    ConfigLines config;
    std::string error;  // what went wrong, for the user, when Failed
};

// Reads the file; Missing when the folder or the file does not exist.
ConfigFileResult readUserConfigFile(const std::string& root, const std::string& user,
                                    const std::string& queue);

struct WriteResult {
    bool ok = false;
    std::string error;
};

// Writes the file whole through a temporary file in the same folder,
// creating the root (0755) and the user's folder (0750) when missing, and
// gives folder and file the owner running this, group lp and no access for
// others before the new file takes the old one's place. Symbolic links in
// place of the user's folder or the file are refused, never followed.
WriteResult writeUserConfigFile(const std::string& root, const std::string& user,
                                const std::string& queue, const ConfigLines& config);

#endif  // ORBFILTER_USER_CONFIG_FILE_H
