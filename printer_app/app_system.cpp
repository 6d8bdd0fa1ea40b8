/*
 * Builds the printer application's PAPPL system from the server's options, checking each option
 * first; a bad one ends createSystem with a message on standard error before anything is created.
 * The system then gets listeners, the drivers, a footer, a version and any saved state, and
 * finally a save callback and a one-second timer. saveState reads the state file name from a
 * namespace-level string, which is set before the callback is registered.
 */
#include "app_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "printer_driver.h"

namespace hbrapp {

namespace {

constexpr int kMaxPort = 65535;
constexpr const char* kServiceSubtypes = "_print,_universal";
constexpr const char* kSystemName = "Velmora Printer Application";

struct LogLevelName {
    const char* name;
    pappl_loglevel_t level;
};

constexpr LogLevelName kLogLevels[] = {
    {"debug", PAPPL_LOGLEVEL_DEBUG}, {"info", PAPPL_LOGLEVEL_INFO},
    {"warn", PAPPL_LOGLEVEL_WARN},   {"error", PAPPL_LOGLEVEL_ERROR},
    {"fatal", PAPPL_LOGLEVEL_FATAL},
};

struct ServerOptionName {
    const char* name;
    // The add bits are set and the remove bits cleared, so a keyword can turn a default off, as
    // no-multi-queue does.
    pappl_soptions_t add;
    pappl_soptions_t remove;
};

// Keywords of the server-options option.
constexpr ServerOptionName kServerOptions[] = {
    {"dnssd-host", PAPPL_SOPTIONS_DNSSD_HOST, 0},
    {"no-multi-queue", 0, PAPPL_SOPTIONS_MULTI_QUEUE},
    {"raw-socket", PAPPL_SOPTIONS_RAW_SOCKET, 0},
    {"no-tls", PAPPL_SOPTIONS_NO_TLS, 0},
    {"web-log", PAPPL_SOPTIONS_WEB_LOG, 0},
    {"web-network", PAPPL_SOPTIONS_WEB_NETWORK, 0},
    {"web-remote", PAPPL_SOPTIONS_WEB_REMOTE, 0},
    {"web-security", PAPPL_SOPTIONS_WEB_SECURITY, 0},
    {"web-tls", PAPPL_SOPTIONS_WEB_TLS, 0},
};

// Seconds between wake-ups of the server's main loop (see below).
constexpr int kWakeInterval = 1;

// PAPPL 1.3.1's main loop notices a shutdown request only when it next wakes
// up, which without a timer is half a minute later; a one-second timer keeps
// `shutdown` (and a service stop) prompt.
bool wakeUp(pappl_system_t*, void*) { return true; }

// The state file name stays alive for the save callback.
std::string gStateFile;

// Saves to the file createSystem chose; gStateFile is assigned before this callback is registered.
bool saveState(pappl_system_t* system, void*) {
    return papplSystemSaveState(system, gStateFile.c_str());
}

// The folder part of a path: "log" gives ".", "/log" gives "/" and "/var/log/app.log" gives
// "/var/log".
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// An empty variable counts as unset, so TMPDIR set to "" still falls back to the fallback.
std::string environmentOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// Splits the comma-separated list and applies each keyword in order. The loop runs while start <=
// size, so a trailing empty word is checked too: "no-tls," yields "no-tls" and then "", which
// matches no keyword and fails, as an empty text does.
bool parseServerOptions(const char* text, pappl_soptions_t* options) {
    std::string list = text;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string word = list.substr(start, end - start);
        bool known = false;
        for (const ServerOptionName& option : kServerOptions) {
            if (word == option.name) {
                *options = (*options | option.add) & ~option.remove;
                known = true;
            }
        }
        // The first unknown word stops parsing; bits changed by earlier words stay in *options,
        // but createSystem then returns nullptr.
        if (!known) {
            std::fprintf(stderr, "%s: Unknown server option '%s'.\n", kProgramName, word.c_str());
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

// An empty result means usable. The file is opened with O_CREAT, so a missing log file is created
// here and closed at once; only then is its folder checked for write and search permission.
std::string logFileProblem(const char* path) {
    if (path == nullptr || std::strcmp(path, "-") == 0 || std::strcmp(path, "syslog") == 0) {
        return "";
    }
    if (*path == '\0') return "the log file name is empty";
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::string("it cannot be written: ") + std::strerror(errno);
    close(fd);
    const std::string folder = folderOf(path);
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        return "its folder " + folder + " cannot be written (the log is moved aside there " +
               "when it grows large): " + std::strerror(errno);
    }
    return "";
}

std::string defaultStateFile() {
    // Root uses system folders. Other users get a file under HOME/.config, or, with no HOME, under
    // TMPDIR (or /tmp) with the user id in the name: uid 1000 gives /tmp/ followed by
    // kProgramName, 1000 and .state.
    if (getuid() == 0) return std::string("/var/lib/") + kProgramName + ".state";
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        return std::string(home) + "/.config/" + kProgramName + ".state";
    }
    return environmentOr("TMPDIR", "/tmp") + "/" + kProgramName + std::to_string(getuid()) +
           ".state";
}

std::string defaultSpoolDirectory() {
    if (getuid() == 0) return std::string("/var/spool/") + kProgramName;
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        return std::string(home) + "/.config/" + kProgramName + ".d";
    }
    return environmentOr("TMPDIR", "/tmp") + "/" + kProgramName + std::to_string(getuid()) + ".d";
}

pappl_system_t* createSystem(int optionCount, cups_option_t* options, void*) {
    // The defaults before server-options are applied: more than one queue and the web interface.
    pappl_soptions_t systemOptions = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE;
    const char* value = cupsGetOption("server-options", optionCount, options);
    if (value != nullptr && !parseServerOptions(value, &systemOptions)) return nullptr;

    pappl_loglevel_t logLevel = PAPPL_LOGLEVEL_WARN;
    if ((value = cupsGetOption("log-level", optionCount, options)) != nullptr) {
        bool known = false;
        for (const LogLevelName& level : kLogLevels) {
            if (std::strcmp(value, level.name) == 0) {
                logLevel = level.level;
                known = true;
            }
        }
        if (!known) {
            std::fprintf(stderr, "%s: Bad 'log-level' value '%s'.\n", kProgramName, value);
            return nullptr;
        }
    }

    int port = 0;
    if ((value = cupsGetOption("server-port", optionCount, options)) != nullptr) {
        char* end = nullptr;
        // errno is cleared so an out-of-range strtol result can be told apart. end must reach the
        // terminator, so "631x" is refused, and 0 or 65536 fall outside 1 to kMaxPort.
        errno = 0;
        const long number = std::strtol(value, &end, 10);
        if (end == value || *end != '\0' || errno != 0 || number < 1 || number > kMaxPort) {
            std::fprintf(stderr, "%s: Bad 'server-port' value '%s'.\n", kProgramName, value);
            return nullptr;
        }
        port = static_cast<int>(number);
    }

    // PAPPL 1.3.1 keeps going with a log file it cannot write, and when that
    // log grows large it closes a descriptor that a client connection then
    // reuses. A log file that cannot be written stops the server at once.
    const char* logFile = cupsGetOption("log-file", optionCount, options);
    // With no log-file option the log goes to standard error, which logFileProblem always accepts.
    if (logFile == nullptr) logFile = "-";
    const std::string logProblem = logFileProblem(logFile);
    if (!logProblem.empty()) {
        std::fprintf(stderr, "%s: Unable to use log file '%s': %s.\n", kProgramName, logFile,
                     logProblem.c_str());
        return nullptr;
    }

    const char* spool = cupsGetOption("spool-directory", optionCount, options);
    const std::string spoolDirectory = spool != nullptr ? spool : defaultSpoolDirectory();
    const char* stateFile = cupsGetOption("state-file", optionCount, options);
    gStateFile = stateFile != nullptr ? stateFile : defaultStateFile();
    // The default state file's folder (~/.config) may not exist yet.
    mkdir(folderOf(gStateFile).c_str(), 0700);

    const char* name = cupsGetOption("system-name", optionCount, options);
    pappl_system_t* system = papplSystemCreate(
        systemOptions, name != nullptr ? name : kSystemName, port, kServiceSubtypes,
        spoolDirectory.c_str(), logFile, logLevel,
        cupsGetOption("auth-service", optionCount, options), false);
    if (system == nullptr) {
        std::fprintf(stderr, "%s: Unable to create the printing system.\n", kProgramName);
        return nullptr;
    }

    const char* listen = cupsGetOption("listen-hostname", optionCount, options);
    // A null listen-hostname is passed to PAPPL as it is, and the message then reads "every
    // address".
    if (!papplSystemAddListeners(system, listen)) {
        std::fprintf(stderr, "%s: Unable to listen on '%s'.\n", kProgramName,
                     listen != nullptr ? listen : "every address");
        papplSystemDelete(system);
        return nullptr;
    }
    if ((value = cupsGetOption("server-hostname", optionCount, options)) != nullptr) {
        papplSystemSetHostName(system, value);
    }

    int driverCount = 0;
    pappl_pr_driver_t* drivers = printerDrivers(&driverCount);
    papplSystemSetPrinterDrivers(system, driverCount, drivers, driverForDevice, printerCreated,
                                 fillDriverData, nullptr);
    papplSystemSetFooterHTML(system, kFooterHtml);

    pappl_version_t version;
    std::memset(&version, 0, sizeof version);
    std::snprintf(version.name, sizeof version.name, "%s", kProgramName);
    std::snprintf(version.sversion, sizeof version.sversion, "%s", kVersion);
    papplSystemSetVersions(system, 1, &version);

    // The DNS-SD name is set only when no saved state loads, so a name saved earlier wins over the
    // system-name option.
    if (!papplSystemLoadState(system, gStateFile.c_str())) {
        papplSystemSetDNSSDName(system, name != nullptr ? name : kSystemName);
    }
    papplSystemSetSaveCallback(system, saveState, nullptr);
    // The first wake-up is one interval from now, and it repeats every kWakeInterval seconds.
    papplSystemAddTimerCallback(system, time(nullptr) + kWakeInterval, kWakeInterval, wakeUp,
                                nullptr);
    return system;
}

}  // namespace hbrapp
