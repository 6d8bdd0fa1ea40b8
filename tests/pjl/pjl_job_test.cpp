// orbfilter and orbconfig as programs: the PJL job header and header comments
// of whole jobs, a document that brings its own PJL header, hostile titles
// and user names, and device logins stored with orbconfig in the real
// configuration folder and read back by the filter, also as user lp.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr char kConfigRoot[] = "/usr/share/velmora";
constexpr char kKnownUser[] = "root";
constexpr char kUnknownUser[] = "velmora-no-such-user";

const std::string kVersionComment =
    "@PJL COMMENT Orbfilter for Linux Version is Phase3 PreAlpha1\n";

// A plain DSC document as an application hands it to CUPS.
const std::string kDocumentHeader =
    "%!PS-Adobe-3.0\n"
    "%%Title: from the application\n"
    "%%Creator: writer 2.1\n"
    "%%For: someone\n"
    "%%Pages: 1\n"
    "%%EndComments\n";
const std::string kDocumentBody =
    "%%BeginProlog\n"
    "%%EndProlog\n"
    "%%BeginSetup\n"
    "%%EndSetup\n"
    "%%Page: 1 1\n"
    "showpage\n"
    "%%Trailer\n"
    "%%EOF\n";

struct RunResult {
    int exitStatus = -1;
    std::string output;
};

// Runs program with the given argument vector (argv[0] included) and input,
// optionally as another user, and collects its standard output.
// Runs program with the given argument vector (argv[0] included) and
// standard input read from inputFd (closed here), optionally as another user,
// and collects its standard output.
RunResult runWithInput(const std::string& program, const std::vector<std::string>& arguments,
                       int inputFd, const struct passwd* runAs = nullptr);

// An input read from a device or special file instead of a text.
RunResult runWithInputFile(const std::string& program, const std::vector<std::string>& arguments,
                           const char* inputFile) {
    const int inputFd = open(inputFile, O_RDONLY);
    if (inputFd < 0) return RunResult();
    return runWithInput(program, arguments, inputFd);
}

RunResult run(const std::string& program, const std::vector<std::string>& arguments,
              const std::string& input, const struct passwd* runAs = nullptr) {
    char inputPath[] = "/tmp/pjl-job-input-XXXXXX";
    const int inputFd = mkstemp(inputPath);
    if (inputFd < 0) return RunResult();
    unlink(inputPath);
    if (write(inputFd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        close(inputFd);
        return RunResult();
    }
    lseek(inputFd, 0, SEEK_SET);
    return runWithInput(program, arguments, inputFd, runAs);
}

RunResult runWithInput(const std::string& program, const std::vector<std::string>& arguments,
                       int inputFd, const struct passwd* runAs) {
    RunResult result;
    int outputPipe[2];
    if (pipe(outputPipe) != 0) {
        close(inputFd);
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(inputFd, STDIN_FILENO);
        dup2(outputPipe[1], STDOUT_FILENO);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) dup2(devNull, STDERR_FILENO);
        close(outputPipe[0]);
        if (runAs != nullptr) {
            if (setgroups(0, nullptr) != 0 || setgid(runAs->pw_gid) != 0 ||
                setuid(runAs->pw_uid) != 0) {
                _exit(126);
            }
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(outputPipe[1]);
    close(inputFd);
    if (child < 0) {
        close(outputPipe[0]);
        return result;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(outputPipe[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(count));
    }
    close(outputPipe[0]);
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    }
    return result;
}

// Runs the filter as CUPS does: argument 0 is the queue name.
RunResult runFilter(const std::string& queue, const std::string& user, const std::string& title,
                    const std::string& input, const std::string& options = "",
                    const struct passwd* runAs = nullptr,
                    const std::string& filter = ORBFILTER_PATH) {
    return run(filter, {queue, "17", user, title, "1", options}, input, runAs);
}

RunResult runOrbconfig(const std::vector<std::string>& arguments, const std::string& input = "") {
    std::vector<std::string> argv = {"orbconfig"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run(ORBCONFIG_PATH, argv, input);
}

// The lines of a text, split at every line feed and carriage return, as a
// device might split them.
std::vector<std::string> deviceLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A queue name of this test run, and the files orbconfig makes for it in the
// real configuration folder, removed again afterwards together with the
// folders that the test created.
class RealConfigFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "the configuration folder needs root";
        queue_ = "velmora-pjl-test-" + std::to_string(getpid());
        rootExisted_ = access(kConfigRoot, F_OK) == 0;
        userFolderExisted_ = access(userFolder().c_str(), F_OK) == 0;
    }
    void TearDown() override {
        if (queue_.empty()) return;
        unlink(configPath().c_str());
        if (!userFolderExisted_) rmdir(userFolder().c_str());
        if (!rootExisted_) rmdir(kConfigRoot);
    }
    std::string userFolder() const { return std::string(kConfigRoot) + "/" + kKnownUser; }
    std::string configPath() const { return userFolder() + "/" + queue_ + ".cfg"; }
    void set(const std::string& key, const std::string& value) {
        const RunResult result = runOrbconfig({"set", kKnownUser, queue_, key, value});
        ASSERT_EQ(result.exitStatus, 0) << key;
    }

    std::string queue_;
    bool rootExisted_ = true;
    bool userFolderExisted_ = true;
};

TEST(PjlJobTest, UnknownUserGetsNamesAndNoConfiguredLines) {
    const RunResult result =
        runFilter("office", kUnknownUser, "Quarterly \"report\"", kDocumentHeader + kDocumentBody);
    ASSERT_EQ(result.exitStatus, 0);
    const std::string expected =
        "\n\x1b%-12345X@PJL JOB NAME=\"Quarterly report\"\n" + kVersionComment +
        "@PJL SET JOBNAME=\"Quarterly report\"\n"
        "@PJL SET USERNAME=\"velmora-no-such-user\"\n"
        "@PJL ENTER LANGUAGE=POSTSCRIPT\n"
        "%!PS-Adobe-3.0\n"
        "%%Title: Quarterly report\n"
        "%%Creator: writer 2.1\n"
        "%%For: velmora-no-such-user\n"
        "%%Pages: 1\n"
        "%%EndComments\n";
    EXPECT_EQ(result.output.substr(0, expected.size()), expected);
}

// Titles and user names as network clients send them, and the job and user
// name lines the device gets for them.
TEST(PjlJobTest, JobAndUserNamesAreCleanedForTheirQuotedValues) {
    struct Case {
        std::string title, user, jobNameLine, userNameLine;
    } cases[] = {
        {"Quarterly \"report\"", kUnknownUser, "@PJL JOB NAME=\"Quarterly report\"",
         "@PJL SET USERNAME=\"velmora-no-such-user\""},
        // The quote goes first, then the backslash before the blank it left.
        {"a\\\" b", kUnknownUser, "@PJL JOB NAME=\"a b\"",
         "@PJL SET USERNAME=\"velmora-no-such-user\""},
        {"a\\ b", kUnknownUser, "@PJL JOB NAME=\"a b\"",
         "@PJL SET USERNAME=\"velmora-no-such-user\""},
        {"Letter", "bob\" @PJL SET HOLD=ON \"", "@PJL JOB NAME=\"Letter\"",
         "@PJL SET USERNAME=\"bob' @PJL SET HOLD=ON '\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title + " / " + c.user);
        const RunResult result =
            runFilter("office", c.user, c.title, kDocumentHeader + kDocumentBody);
        ASSERT_EQ(result.exitStatus, 0);
        const std::vector<std::string> lines = deviceLines(result.output);
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[1], "\x1b%-12345X" + c.jobNameLine);
        EXPECT_EQ(lines[4], c.userNameLine);
    }
}

// Colour values beyond a float or beyond the offered range reach the device
// as nothing or as the end of the range, never as "inf", "nan" or a number
// of forty digits.
TEST(PjlJobTest, ColourValuesReachTheDeviceWithinTheirRange) {
    const RunResult result =
        runFilter("office", kUnknownUser, "Letter", kDocumentHeader + kDocumentBody,
                  "ColorModel=CMYK Cadj=True Cabt=1e39 Cact=-1e400 CaHr=1e38 CaHy=-25 Cast=7.5");
    ASSERT_EQ(result.exitStatus, 0);
    const std::string expected =
        "\n\x1b%-12345X@PJL JOB NAME=\"Letter\"\n" + kVersionComment +
        "@PJL SET ZHUER=10.000000\n"
        "@PJL SET ZHUEY=-10.000000\n"
        "@PJL SET ZSATURATION=7.500000\n"
        "@PJL SET JOBNAME=\"Letter\"\n";
    EXPECT_EQ(result.output.substr(0, expected.size()), expected);
}

TEST(PjlJobTest, OwnPjlHeaderOfTheDocumentIsFiltered) {
    // What the CUPS PostScript chain writes for a PPD with JCL.
    const std::string input =
        "\x1b%-12345X@PJL JOB\n"
        "@PJL JOB NAME=\"from cups\"\n"
        "@PJL RDYMSG DISPLAY=\"Printing\"\n"
        "@PJL SET USERNAME = \"someone\"\n"
        "@PJL SET ECONOMODE=OFF\n"
        "@PJL ENTER LANGUAGE=POSTSCRIPT\n" +
        kDocumentHeader + kDocumentBody +
        "\x1b%-12345X@PJL EOJ\n"
        "\x1b%-12345X";
    const RunResult result = runFilter("office", kUnknownUser, "Letter", input,
                                       "ColorModel=CMYK CaColorSpace=1 CaCR=2.5");
    ASSERT_EQ(result.exitStatus, 0);
    const std::string expected =
        "\n\x1b%-12345X@PJL JOB NAME=\"Letter\"\n" + kVersionComment +
        "@PJL SET ZRGBLEVELR=2.500000\n"
        "@PJL SET ECONOMODE=OFF\n"
        "@PJL SET JOBNAME=\"Letter\"\n"
        "@PJL SET USERNAME=\"velmora-no-such-user\"\n"
        "@PJL ENTER LANGUAGE=POSTSCRIPT\n"
        "%!PS-Adobe-3.0\n"
        "%%Title: Letter\n"
        "%%Creator: writer 2.1\n"
        "%%For: velmora-no-such-user\n"
        "%%Pages: 1\n"
        "%%EndComments\n";
    EXPECT_EQ(result.output.substr(0, expected.size()), expected);
    // The document's job end passes at the end.
    const std::string jobEnd = "%%EOF\n\x1b%-12345X@PJL EOJ\n\x1b%-12345X";
    ASSERT_GE(result.output.size(), jobEnd.size());
    EXPECT_EQ(result.output.substr(result.output.size() - jobEnd.size()), jobEnd);
}

TEST(PjlJobTest, HostileTitlesAndUserNamesStartNoLine) {
    const std::string titles[] = {
        "Report\n@PJL SET HOLD=ON",
        "Report\r\n%%Pages: 99",
        "Report\r@PJL SET HOLD=ON\x1b%-12345X@PJL SET HOLD=ON",
    };
    for (const std::string& title : titles) {
        for (const std::string& user : {std::string(kUnknownUser), std::string("bob\n%%Pages: 99"),
                                       std::string("bob\r@PJL SET HOLD=ON")}) {
            SCOPED_TRACE(title + " / " + user);
            const RunResult result =
                runFilter("office", user, title, kDocumentHeader + kDocumentBody);
            ASSERT_EQ(result.exitStatus, 0);
            for (const std::string& line : deviceLines(result.output)) {
                EXPECT_NE(line.rfind("@PJL SET HOLD=ON", 0), 0u) << line;
                EXPECT_NE(line.rfind("%%Pages: 99", 0), 0u) << line;
            }
        }
    }
    const RunResult result =
        runFilter("office", kUnknownUser, titles[0], kDocumentHeader + kDocumentBody);
    EXPECT_NE(result.output.find("%%Title: Report @PJL SET HOLD=ON\n"), std::string::npos);
}

TEST_F(RealConfigFolderTest, OrbconfigRefusesBadArguments) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {},
             {"set", kKnownUser, queue_},
             {"show"},
             {"remove", kKnownUser, queue_},
             {"frobnicate", kKnownUser, queue_, "A"},
             {"set", "../etc", queue_, "A", "1"},
             {"set", kKnownUser, queue_, "A=B", "1"},
             {"set", kKnownUser, queue_, "A", "line\n@PJL SET HOLD=ON"},
             {"set", kKnownUser, queue_, "A"},  // and nothing on standard input
             {"--root"},
         }) {
        EXPECT_EQ(runOrbconfig(arguments).exitStatus, 2);
    }
    EXPECT_NE(access(configPath().c_str(), F_OK), 0);
}

// A value on standard input is read only up to the longest value there can
// be: an endless input is refused at once.
TEST(OrbconfigTest, EndlessValueOnStandardInputIsRefusedAtTheLimit) {
    char folder[] = "/tmp/orbconfig-endless-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::vector<std::string> arguments = {"orbconfig", "--root", folder, "set",
                                                "alice", "office", "CustomBox"};
    EXPECT_EQ(runWithInputFile(ORBCONFIG_PATH, arguments, "/dev/zero").exitStatus, 2);
    const RunResult sane = run(ORBCONFIG_PATH, arguments, std::string(1023, 'b') + "\n");
    EXPECT_EQ(sane.exitStatus, 0);
    EXPECT_EQ(run(ORBCONFIG_PATH, arguments, std::string(1024, 'b')).exitStatus, 2);
    const std::string removeFolder = std::string("rm -rf '") + folder + "'";
    EXPECT_EQ(std::system(removeFolder.c_str()), 0);
}

TEST_F(RealConfigFolderTest, KnownUserSettingsAndLoginRoundTrip) {
    set("ReplaceJob", "1");  // keeps the job name free of the time stamp
    set("EMailNotification", "ops@example.org");
    set("CustomBox", "7");
    set("CustomBoxPassword", "0042");
    set("UserLoginName", "j.doe@office");
    // The password travels on standard input, off the command line.
    ASSERT_EQ(runOrbconfig({"set", kKnownUser, queue_, "UserLoginPass"}, "pa ss=word\"31\n")
                  .exitStatus,
              0);

    // Stored encrypted, readable by group lp only.
    std::ifstream file(configPath());
    const std::string stored((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(stored.find("j.doe"), std::string::npos);
    EXPECT_EQ(stored.find("pa ss"), std::string::npos);
    struct stat status;
    ASSERT_EQ(stat(configPath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    const struct group* lp = getgrnam("lp");
    ASSERT_NE(lp, nullptr);
    EXPECT_EQ(status.st_gid, lp->gr_gid);
    ASSERT_EQ(stat(userFolder().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0750u);
    EXPECT_EQ(status.st_gid, lp->gr_gid);

    const RunResult shown = runOrbconfig({"show", kKnownUser, queue_, "UserLoginName"});
    EXPECT_EQ(shown.exitStatus, 0);
    EXPECT_EQ(shown.output, "j.doe@office\n");
    const RunResult shownAll = runOrbconfig({"show", kKnownUser, queue_});
    EXPECT_EQ(shownAll.exitStatus, 0);
    EXPECT_EQ(shownAll.output,
              "ReplaceJob=1\nEMailNotification=ops@example.org\nCustomBox=7\n"
              "CustomBoxPassword=0042\nUserLoginName=j.doe@office\nUserLoginPass=********\n");

    const std::string expected =
        "\n\x1b%-12345X@PJL JOB NAME=\"Minutes\"\n" + kVersionComment +
        "@PJL SET ZJOBFINISHNOTICE=\"ops@example.org\"\n"
        "@PJL SET JOBNAME=\"Minutes\"\n"
        "@PJL SET USERNAME=\"root\"\n"
        "@PJL SET HOLD=ZUSERBOX\n"
        "@PJL SET ZUSERBOXID=\"7\"\n"
        "@PJL SET ZUSERBOXPASSWORD=\"0042\"\n"
        "@PJL SET ZLOGINID=\"j.doe@office\"\n"
        "@PJL SET ZLOGINPWD=\"pa ss=word\"31\"\n"
        "@PJL ENTER LANGUAGE=POSTSCRIPT\n"
        "%!PS-Adobe-3.0\n"
        "%%Title: Minutes\n"
        "%%Creator: writer 2.1\n"
        "%%For: root\n"
        "%%Pages: 1\n"
        "%%EndComments\n";
    const RunResult asRoot =
        runFilter(queue_, kKnownUser, "Minutes", kDocumentHeader + kDocumentBody);
    ASSERT_EQ(asRoot.exitStatus, 0);
    EXPECT_EQ(asRoot.output.substr(0, expected.size()), expected);

    // CUPS runs the filter as user lp, which must be able to read the file.
    const struct passwd* lpUser = getpwnam("lp");
    ASSERT_NE(lpUser, nullptr);
    char scratch[] = "/tmp/pjl-job-filter-XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    const std::string filterCopy = std::string(scratch) + "/orbfilter";
    const std::string copy = "cp '" ORBFILTER_PATH "' '" + filterCopy + "' && chmod 755 '" +
                             scratch + "' '" + filterCopy + "'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    const RunResult asLp = runFilter(queue_, kKnownUser, "Minutes",
                                     kDocumentHeader + kDocumentBody, "", lpUser, filterCopy);
    unlink(filterCopy.c_str());
    rmdir(scratch);
    ASSERT_EQ(asLp.exitStatus, 0);
    EXPECT_EQ(asLp.output.substr(0, expected.size()), expected);

    // A removed login is gone from the job.
    ASSERT_EQ(runOrbconfig({"remove", kKnownUser, queue_, "UserLoginPass"}).exitStatus, 0);
    EXPECT_EQ(runOrbconfig({"show", kKnownUser, queue_, "UserLoginPass"}).exitStatus, 1);
    const RunResult afterRemove =
        runFilter(queue_, kKnownUser, "Minutes", kDocumentHeader + kDocumentBody);
    EXPECT_EQ(afterRemove.output.find("ZLOGINPWD"), std::string::npos);
    EXPECT_NE(afterRemove.output.find("@PJL SET ZLOGINID=\"j.doe@office\"\n"), std::string::npos);
}

TEST_F(RealConfigFolderTest, KnownUserWithoutReplaceJobGetsAStampedName) {
    set("EMailNotification", "");
    const RunResult result =
        runFilter(queue_, kKnownUser, "Minutes", kDocumentHeader + kDocumentBody);
    ASSERT_EQ(result.exitStatus, 0);
    // "Minutes yymmdd HHMMSS"; the empty address gives no notice line.
    const std::string start = "\n\x1b%-12345X@PJL JOB NAME=\"Minutes ";
    ASSERT_EQ(result.output.substr(0, start.size()), start);
    const std::size_t nameEnd = result.output.find("\"\n", start.size());
    ASSERT_EQ(nameEnd, start.size() + 13);
    EXPECT_EQ(result.output.substr(nameEnd + 2, kVersionComment.size()), kVersionComment);
    EXPECT_EQ(result.output.substr(nameEnd + 2 + kVersionComment.size(), 17),
              "@PJL SET JOBNAME=");
}

}  // namespace
