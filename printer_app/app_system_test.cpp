/*
 * Tests the log file check, the default file locations and createSystem's refusal of bad options,
 * using a scratch folder under /tmp for the files the tests create. Checks that depend on
 * permissions run only for users other than root, since root passes them.
 */
#include "app_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace hbrapp {
namespace {

// A scratch folder of this test, removed at its end.
class ScratchFolder {
public:
    // An empty path means mkdtemp failed; tests that need the folder assert that it is not empty.
    ScratchFolder() {
        char pattern[] = "/tmp/printer_app_test.XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made != nullptr ? made : "";
    }
    ~ScratchFolder() {
        if (!path_.empty()) {
            // Write permission is given back first, since one test leaves the folder at 0500 and
            // the files in it could not be removed otherwise.
            chmod(path_.c_str(), 0700);
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST(AppSystem, StandardErrorAndSyslogAreAlwaysUsable) {
    EXPECT_EQ(logFileProblem("-"), "");
    EXPECT_EQ(logFileProblem("syslog"), "");
    EXPECT_EQ(logFileProblem(nullptr), "");
    EXPECT_NE(logFileProblem(""), "");
}

TEST(AppSystem, ALogFileMustBeWritableAndSoMustItsFolder) {
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    const std::string log = scratch.path() + "/server.log";
    EXPECT_EQ(logFileProblem(log.c_str()), "");
    struct stat info;
    EXPECT_EQ(stat(log.c_str(), &info), 0) << "the log file is created";

    EXPECT_NE(logFileProblem((scratch.path() + "/missing/server.log").c_str()), "");
    // Opening a folder for writing fails, so a folder is reported as a problem.
    EXPECT_NE(logFileProblem(scratch.path().c_str()), "") << "a folder is no log file";
    if (getuid() != 0) {
        // A file under /proc cannot be opened for writing by an ordinary user.
        EXPECT_NE(logFileProblem("/proc/version"), "");
        // The file can be written, but not moved aside when it grows.
        ASSERT_EQ(chmod(scratch.path().c_str(), 0500), 0);
        // With the folder at 0500 the existing log can still be opened, so the message must come
        // from the folder check.
        EXPECT_NE(logFileProblem(log.c_str()).find("folder"), std::string::npos);
    }
}

TEST(AppSystem, DefaultFilesBelongToTheUserRunningTheServer) {
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    // HOME is set to a fixed value so the expected paths are known; it is restored at the end.
    setenv("HOME", "/home/printing", 1);
    if (getuid() == 0) {
        EXPECT_EQ(defaultStateFile(), "/var/lib/velmora-printer-app.state");
        EXPECT_EQ(defaultSpoolDirectory(), "/var/spool/velmora-printer-app");
    } else {
        EXPECT_EQ(defaultStateFile(), "/home/printing/.config/velmora-printer-app.state");
        EXPECT_EQ(defaultSpoolDirectory(), "/home/printing/.config/velmora-printer-app.d");
        unsetenv("HOME");
        setenv("TMPDIR", "/tmp/x", 1);
        const std::string uid = std::to_string(getuid());
        EXPECT_EQ(defaultStateFile(), "/tmp/x/velmora-printer-app" + uid + ".state");
        EXPECT_EQ(defaultSpoolDirectory(), "/tmp/x/velmora-printer-app" + uid + ".d");
        unsetenv("TMPDIR");
    }
    if (oldHome != nullptr) {
        setenv("HOME", savedHome.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

TEST(AppSystem, OptionsThatCannotMakeAServerAreRefusedBeforeAnythingStarts) {
    ScratchFolder scratch;
    const std::string spool = scratch.path() + "/spool";
    const char* const cases[][2] = {
        {"server-port", "0"},
        {"server-port", "65536"},
        {"server-port", "631x"},
        {"log-level", "verbose"},
        {"server-options", "no-tls,fast"},
        {"log-file", "/nonexistent-folder/server.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c[0]) + "=" + c[1]);
        cups_option_t* options = nullptr;
        // Each case adds a spool-directory in the scratch folder, so only the option under test
        // can make createSystem fail. Every one of them fails before papplSystemCreate is called.
        int count = cupsAddOption("spool-directory", spool.c_str(), 0, &options);
        count = cupsAddOption(c[0], c[1], count, &options);
        EXPECT_EQ(createSystem(count, options, nullptr), nullptr);
        cupsFreeOptions(count, options);
    }
}

}  // namespace
}  // namespace hbrapp
