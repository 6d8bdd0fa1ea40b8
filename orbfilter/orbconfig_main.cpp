// orbconfig: sets, shows and removes keys of a user's configuration file for
// one queue, the file that orbfilter reads for local users. The device login
// ("UserLoginName", "UserLoginPass") is stored encrypted the way the filter
// decodes it.
#include "credential.h"
#include "user_config_file.h"

#include <pwd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Exit statuses: 0 on success, 1 when reading, encrypting or writing the file fails, and 2 for any
// mistake in the command line or the value, which also prints the usage text.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// What "show" prints in place of the login password.
constexpr char kHiddenValue[] = "********";

const char kUsage[] =
    "usage: orbconfig [--root FOLDER] set USER QUEUE KEY [VALUE]\n"
    "       orbconfig [--root FOLDER] show USER QUEUE [KEY]\n"
    "       orbconfig [--root FOLDER] remove USER QUEUE KEY\n"
    "\n"
    "Edits /usr/share/velmora/USER/QUEUE.cfg, the settings orbfilter uses for\n"
    "jobs of USER on QUEUE. Without VALUE, \"set\" reads the value from the first\n"
    "line of standard input, which keeps passwords off the command line.\n"
    "UserLoginName and UserLoginPass are stored encrypted; \"show\" prints the\n"
    "login name in clear and hides the password. Values hold no control\n"
    "characters and at most 1023 characters as stored.\n"
    "--root FOLDER edits FOLDER/USER/QUEUE.cfg instead (for tests); the filter\n"
    "itself always reads /usr/share/velmora.\n";

// Always returns kExitUsage, so callers can return it directly. An empty problem prints only the
// usage text, which main uses when no command is given.
int usageError(const std::string& problem) {
    if (!problem.empty()) std::cerr << "orbconfig: " << problem << "\n";
    std::cerr << kUsage;
    return kExitUsage;
}

// For failures that are not mistakes in the command line: no usage text is printed, and the status
// is kExitFailed.
int failure(const std::string& problem) {
    std::cerr << "orbconfig: " << problem << "\n";
    return kExitFailed;
}

// The parsed command line. root is replaced only by --root. Before any run function sees the
// operands, main checks their count and whether the user, queue and key are usable.
struct Request {
    std::string root = kDefaultUserConfigRoot;
    std::string command;
    std::vector<std::string> operands;
};

// The value as "show" prints it.
std::string shownValue(const std::string& key, const std::string& storedValue) {
    // The password is never decoded for display, whatever is stored, even a value that would not
    // decode.
    if (key == kLoginPasswordKey) return kHiddenValue;
    if (key == kLoginNameKey) {
        // An empty stored login name is shown as empty and is not reported as undecodable.
        if (storedValue.empty()) return storedValue;
        std::optional<std::string> clearText = decodeStoredCredential(storedValue);
        // A value that does not decode is still shown, marked, so the user sees what the file
        // holds.
        if (!clearText) return "(not a stored login name: " + storedValue + ")";
        // Built from c_str(), so the shown name ends at the first NUL byte the decoded text may
        // hold.
        return std::string(clearText->c_str());
    }
    return storedValue;
}

// kRead: a line was read, possibly empty or ended by end of input without a line feed. kTooLong:
// the line holds more than kMaxConfigValueLength characters. kNothing: standard input was empty.
enum class ValueLine { kRead, kTooLong, kNothing };

// The first line of standard input, without its line end. Reading stops as
// soon as the line is longer than any value can be, so that an endless or
// huge input costs neither time nor memory.
ValueLine readValueLine(std::istream& in, std::string& value) {
    value.clear();
    char character;
    bool readAnything = false;
    while (in.get(character)) {
        readAnything = true;
        if (character == '\n') return ValueLine::kRead;
        // The check comes before the append. With a limit of N, N characters followed by a line
        // feed or end of input give kRead, and an (N+1)th character gives kTooLong.
        if (value.size() == kMaxConfigValueLength) return ValueLine::kTooLong;
        value.push_back(character);
    }
    // Input that ends without a line feed still counts as a line; only an empty stream is
    // kNothing.
    return readAnything ? ValueLine::kRead : ValueLine::kNothing;
}

std::string invalidValueProblem() {
    return "the value must hold no control characters and at most " +
           std::to_string(kMaxConfigValueLength) + " characters";
}

int runSet(const Request& request) {
    const std::string& user = request.operands[0];
    const std::string& queue = request.operands[1];
    const std::string& key = request.operands[2];
    std::string value;
    // main allows 3 or 4 operands for set, so 4 means VALUE came as an argument.
    if (request.operands.size() == 4) {
        value = request.operands[3];
    } else {
        // Nothing at all on standard input is a mistake; an empty line sets
        // an empty value.
        switch (readValueLine(std::cin, value)) {
            case ValueLine::kRead:
                break;
            case ValueLine::kTooLong:
                return usageError(invalidValueProblem());
            case ValueLine::kNothing:
                return usageError("no value on standard input");
        }
    }
    // Checked for both sources, since only the standard-input path stops at the length limit, and
    // before encoding, so the limit applies to the clear value.
    if (!isValidConfigValue(value)) return usageError(invalidValueProblem());
    std::string storedValue = value;
    if (isCredentialKey(key)) {
        std::optional<std::string> encoded = encodeCredential(value);
        if (!encoded) return failure("cannot encrypt the value of " + key);
        // Encoding can lengthen a value, so a clear value within the limit may still be too long
        // once encoded; it is refused and is not stored over the limit.
        if (encoded->size() > kMaxConfigValueLength) {
            return usageError("the value of " + key + " is too long to be stored encrypted");
        }
        storedValue = *encoded;
    }

    // The value is checked and encoded before the file is read, so a refused value leaves the file
    // untouched. Only Failed stops here: for a missing file, the returned config gets the key and
    // is written out.
    ConfigFileResult current = readUserConfigFile(request.root, user, queue);
    if (current.status == ConfigFileStatus::Failed) return failure(current.error);
    setConfigValue(current.config, key, storedValue);
    WriteResult written = writeUserConfigFile(request.root, user, queue, current.config);
    if (!written.ok) return failure(written.error);

    // Checked only after the write, and only as a note: the file is kept, but the filter ignores
    // files of users without a local account.
    if (getpwnam(user.c_str()) == nullptr) {
        std::cerr << "orbconfig: note: " << user
                  << " is not an account of this system; the filter uses the file only "
                     "for local users\n";
    }
    return kExitOk;
}

int runShow(const Request& request) {
    const std::string& user = request.operands[0];
    const std::string& queue = request.operands[1];
    ConfigFileResult current = readUserConfigFile(request.root, user, queue);
    if (current.status == ConfigFileStatus::Failed) return failure(current.error);
    // Unlike set and remove, a missing file is an error here, reported with its full path.
    if (current.status == ConfigFileStatus::Missing) {
        return failure("no configuration file " + userConfigPath(request.root, user, queue));
    }
    if (request.operands.size() == 3) {
        const std::string& key = request.operands[2];
        std::optional<std::string> value = findConfigValue(current.config, key);
        // An unset key is a failure with status 1, not an empty line on output.
        if (!value) return failure(key + " is not set");
        std::cout << shownValue(key, *value) << "\n";
        return kExitOk;
    }
    // The file is printed in its stored line order. A line with a key is reprinted through
    // shownValue, so login values are decoded or hidden; any line where lineKey finds no key
    // passes unchanged.
    for (const std::string& line : current.config.lines) {
        std::optional<std::string> key = lineKey(line);
        if (key) {
            // substr skips the key and one separator character. For "CustomBox=12" the key has 9
            // characters, so the value starts at index 10 and is "12".
            std::cout << *key << "=" << shownValue(*key, line.substr(key->size() + 1)) << "\n";
        } else {
            std::cout << line << "\n";
        }
    }
    return kExitOk;
}

int runRemove(const Request& request) {
    const std::string& user = request.operands[0];
    const std::string& queue = request.operands[1];
    const std::string& key = request.operands[2];
    ConfigFileResult current = readUserConfigFile(request.root, user, queue);
    if (current.status == ConfigFileStatus::Failed) return failure(current.error);
    // Removing what is not there leaves nothing to do.
    if (current.status == ConfigFileStatus::Missing) return kExitOk;
    // A zero result from removeConfigKey skips the write, so a key that is not there leaves the
    // file as it was.
    if (removeConfigKey(current.config, key) == 0) return kExitOk;
    WriteResult written = writeUserConfigFile(request.root, user, queue, current.config);
    if (!written.ok) return failure(written.error);
    return kExitOk;
}

}  // namespace

// Arguments are parsed in this order: --help or -h only as the sole argument, then an optional
// leading --root, then the command and its operands. Every name is checked here, so the run
// functions index operands without further checks.
int main(int argc, char* argv[]) {
    Request request;
    int index = 1;
    // -h or --help after other arguments is not special; it becomes a command or an operand.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << kUsage;
        return kExitOk;
    }
    // --root is recognised only as the first argument, before the command.
    if (index < argc && std::strcmp(argv[index], "--root") == 0) {
        if (index + 1 >= argc) return usageError("--root needs a folder");
        request.root = argv[index + 1];
        if (request.root.empty()) return usageError("--root needs a folder");
        index += 2;
    }
    // With no command, only the usage text is printed, through an empty problem.
    if (index >= argc) return usageError("");
    request.command = argv[index++];
    for (; index < argc; ++index) request.operands.push_back(argv[index]);

    // Operand counts per command: set takes USER QUEUE KEY and an optional VALUE (3 or 4), show
    // takes USER QUEUE and an optional KEY (2 or 3), and remove takes exactly 3.
    std::size_t fewest = 0;
    std::size_t most = 0;
    if (request.command == "set") {
        fewest = 3;
        most = 4;
    } else if (request.command == "show") {
        fewest = 2;
        most = 3;
    } else if (request.command == "remove") {
        fewest = 3;
        most = 3;
    } else {
        return usageError("unknown command \"" + request.command + "\"");
    }
    if (request.operands.size() < fewest || request.operands.size() > most) {
        return usageError("wrong number of arguments for " + request.command);
    }
    const std::string& user = request.operands[0];
    const std::string& queue = request.operands[1];
    // User and queue become path components, so both are checked before any file is touched.
    if (!isValidNameComponent(user)) return usageError("not a usable user name: " + user);
    if (!isValidNameComponent(queue)) return usageError("not a usable queue name: " + queue);
    // Refuses a user and queue pair whose combined path would be too long for the filter, so no
    // file is written under such a name.
    if (!fitsFilterPath(user, queue)) {
        return usageError("user and queue names are too long for the filter's path");
    }
    // The key is operand 2 for every command that has one; show with two operands has no key to
    // check.
    if (request.operands.size() >= 3 && !isValidConfigKey(request.operands[2])) {
        return usageError("not a usable key: " + request.operands[2]);
    }

    if (request.command == "set") return runSet(request);
    if (request.command == "show") return runShow(request);
    // Only remove reaches this line, since main already refused every other command.
    return runRemove(request);
}
