/*
 * Tests the PJL job header, the PJL settings block and the header stage by running each against a
 * scratch configuration root and capturing what it writes to a temporary CUPS file. SetUp points
 * the user configuration root at a fresh scratch folder, and TearDown clears it, so each test
 * reads only the files it writes with writeConfig. Job settings are filled in directly.
 * loadUserConfig gets an argument list whose third entry is the current user, so switching between
 * a known and an unknown account decides whether that user's file is used. headerStage also
 * reports the stage's outcome, the line left in pass.current and the line after it, which shows
 * where the stage stopped.
 */
#include "pjl_wrapper.h"
#include "scratch_folder.h"

#include "credential.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// An account every system has, and one no system has.
constexpr char kKnownUser[] = "root";
constexpr char kUnknownUser[] = "velmora-no-such-user";
// Serves both as the queue entry of argv() and as the file name QUEUE.cfg under each user's
// folder, so the two always match.
constexpr char kQueue[] = "office";

// What writePjlJobHeader writes first for each test job: a line feed, the UEL with the job name
// set in SetUp, then the comment line with kVersionText. A test that changes the job name must
// build its own expected text.
const std::string kJobHeaderStart =
    "\n\x1b%-12345X@PJL JOB NAME=\"Quarterly report\"\n"
    "@PJL COMMENT Orbfilter for Linux Version is Phase3 PreAlpha1\n";

// A private configuration root with one file per user, and a job whose
// settings the tests fill in directly.
class PjlWrapperTest : public ::testing::Test {
protected:
    // Each test starts as the unknown user with adjustment "Off", so no configuration value and no
    // colour line appears unless the test asks for it.
    void SetUp() override {
        root_ = makeScratchFolder("orbfilter-pjl");
        ASSERT_FALSE(root_.empty());
        // Must be set before loadUserConfig runs, which happens only inside jobHeader, jobSettings
        // and headerStage.
        setUserConfigRoot(root_.c_str());
        settings_ = std::make_unique<JobSettings>();
        settings_->jobTicket = std::make_unique<JobTicket>();
        settings_->jobTicket->jobName = "Quarterly report";
        setUser(kUnknownUser);
        copyText(settings_->adjustmentCode, "Off");
    }
    // Also frees the option list. This lets ColourAdjustmentLines call TearDown and SetUp for each
    // case and start every case without a CaColorSpace option.
    void TearDown() override {
        setUserConfigRoot(nullptr);
        cupsFreeOptions(optionCount_, options_);
        optionCount_ = 0;
        options_ = nullptr;
        ASSERT_TRUE(removeScratchFolder(root_));
    }

    // Sets both the name that loadUserConfig looks up through argv() and the ticket's user name
    // that goes into USERNAME and %%For. Tests that need the two to differ overwrite the ticket
    // name afterwards.
    void setUser(const char* user) {
        user_ = user;
        settings_->jobTicket->userName = user;
    }
    void writeConfig(const std::string& user, const std::string& text) {
        const std::string folder = root_ + "/" + user;
        // mkdir's result is not checked, so writing the same user's file twice reuses the folder.
        // The ofstream truncates, so each call replaces the whole file.
        mkdir(folder.c_str(), 0700);
        std::ofstream(folder + "/" + kQueue + ".cfg", std::ios::binary) << text;
    }
    void addOption(const char* name, const char* value) {
        // cupsAddOption returns the new count and may move the array, so both members are updated
        // together.
        optionCount_ = cupsAddOption(name, value, optionCount_, &options_);
    }
    // The entries are queue, job id, user, title, copies, options and a closing null. argv_ is
    // rebuilt on each call, so the user entry follows the latest setUser.
    const char* const* argv() {
        argv_ = {kQueue, "42", user_.c_str(), "title", "1", "", nullptr};
        return argv_.data();
    }

    // Runs an output step into a scratch file and returns what it wrote.
    std::string capture(const std::function<bool(cups_file_t*)>& step) {
        char path[1024];
        cups_file_t* output = cupsTempFile2(path, sizeof path);
        EXPECT_NE(output, nullptr);
        if (output == nullptr) return "";
        // A false result from the step fails the test, but the file is still closed, read back and
        // unlinked.
        EXPECT_TRUE(step(output));
        cupsFileClose(output);
        std::ifstream file(path, std::ios::binary);
        // Read in binary mode, so carriage returns, escapes and NUL bytes come back exactly as
        // written.
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        unlink(path);
        return bytes;
    }
    // loadUserConfig runs on every call, so a file written between two calls is seen by the
    // second.
    std::string jobHeader() {
        return capture([this](cups_file_t* output) {
            return writePjlJobHeader(*settings_, optionCount_, options_, loadUserConfig(argv()), output);
        });
    }
    std::string jobSettings() {
        return capture([this](cups_file_t* output) {
            return writePjlJobSettings(*settings_, loadUserConfig(argv()), output);
        });
    }

    // outcome starts as kWriteFailed, so a spool file that could not be opened reads as a failure.
    struct StageResult {
        std::string output;
        StageOutcome outcome = StageOutcome::kWriteFailed;
        std::string current;
        std::string nextLine;
        bool creatorSeen = false;
    };
    StageResult headerStage(const std::string& input) {
        StageResult result;
        const std::string spoolPath = root_ + "/spool";
        std::ofstream(spoolPath, std::ios::binary) << input;
        cups_file_t* spool = cupsFileOpen(spoolPath.c_str(), "r");
        EXPECT_NE(spool, nullptr);
        if (spool == nullptr) return result;
        auto pass = std::make_unique<OutputPass>();
        pass->settings = settings_.get();
        pass->argv = argv();
        pass->userConfig = loadUserConfig(argv());
        pass->spool = spool;
        Line& current = pass->current;
        // pass->output is set inside the step because the capture file exists only there. The step
        // returns false only for kWriteFailed, since kEndOfInput is a result some tests expect.
        result.output = capture([&](cups_file_t* output) {
            pass->output = output;
            result.outcome = runHeaderStage(*pass);
            return result.outcome != StageOutcome::kWriteFailed;
        });
        result.creatorSeen = pass->creatorSeen;
        result.current.assign(current.data, current.length);
        // One more read from the same spool shows where the stage stopped: the line after its end
        // line, or nothing when the input ran out.
        if (readLine(spool, current)) result.nextLine.assign(current.data, current.length);
        cupsFileClose(spool);
        return result;
    }

    std::string root_;
    std::string user_;
    std::unique_ptr<JobSettings> settings_;
    int optionCount_ = 0;
    cups_option_t* options_ = nullptr;
    std::vector<const char*> argv_;
};

// The literal is split after \x7f so that d is not read as part of the hex escape. Each control
// byte, including the embedded NUL, becomes one blank, so the 14 input bytes give 14 output bytes.
TEST(BlankControlCharactersTest, OnlyControlCharactersBecomeBlanks) {
    EXPECT_EQ(blankControlCharacters(std::string("a\x01\tb\r\nc\x1b%\x7f" "d\x1f") + '\0' + "e"),
              "a  b  c % d  e");
    // Bytes of 0x80 and above, as in UTF-8 text, and quotes, backslashes and tildes are not
    // control characters and pass unchanged.
    EXPECT_EQ(blankControlCharacters("Caf\xc3\xa9 \"x\" \\ ~"), "Caf\xc3\xa9 \"x\" \\ ~");
}

// The file exists, but its user has no account, so it is not read and no finish notice appears.
TEST_F(PjlWrapperTest, JobHeaderOfAnUnknownUserIgnoresItsFile) {
    writeConfig(kUnknownUser, "EMailNotification=ops@example.org\n");
    EXPECT_EQ(jobHeader(), kJobHeaderStart);
}

TEST_F(PjlWrapperTest, JobHeaderOfAKnownUserCarriesTheFinishNotice) {
    setUser(kKnownUser);
    // Three steps for one known user: no file, an empty address and a set address. Only the last
    // adds a line, and a key before it in the file does not matter.
    EXPECT_EQ(jobHeader(), kJobHeaderStart);  // no file
    writeConfig(kKnownUser, "EMailNotification=\n");
    EXPECT_EQ(jobHeader(), kJobHeaderStart);  // empty address
    writeConfig(kKnownUser, "Other=1\nEMailNotification=ops@example.org\n");
    EXPECT_EQ(jobHeader(), kJobHeaderStart + "@PJL SET ZJOBFINISHNOTICE=\"ops@example.org\"\n");
}

// The finish notice stands before the colour lines.
TEST_F(PjlWrapperTest, FinishNoticeComesBeforeTheColourLines) {
    setUser(kKnownUser);
    writeConfig(kKnownUser, "EMailNotification=ops@example.org\n");
    settings_->colorMode = 1;
    copyText(settings_->adjustmentCode, "On");
    settings_->hueMaster = 2;
    settings_->contrastValue = 1.5f;
    // Saturation and lightness give no line, because their values as SetUp leaves them do not
    // exceed the threshold.
    EXPECT_EQ(jobHeader(), kJobHeaderStart +
                               "@PJL SET ZJOBFINISHNOTICE=\"ops@example.org\"\n"
                               "@PJL SET ZHUE=2\n"
                               "@PJL SET ZCONTRAST=1.500000\n");
}

// The quotes become single quotes in the USERNAME value, but %%For keeps them, since only control
// characters are blanked there.
TEST_F(PjlWrapperTest, DoubleQuotesInTheUserNameCannotEndThePjlValue) {
    settings_->jobTicket->userName = "bob\" @PJL SET HOLD=ON \"x\"";
    EXPECT_EQ(headerStage("%!PS-Adobe-3.0\n%%For: f\n%%EndComments\n").output,
              "@PJL SET JOBNAME=\"Quarterly report\"\n"
              "@PJL SET USERNAME=\"bob' @PJL SET HOLD=ON 'x'\"\n"
              "@PJL ENTER LANGUAGE=POSTSCRIPT\n"
              "%!PS-Adobe-3.0\n"
              "%%For: bob\" @PJL SET HOLD=ON \"x\"\n");
}

TEST_F(PjlWrapperTest, LongConfigurationValuesAreCutTo1023Characters) {
    setUser(kKnownUser);
    writeConfig(kKnownUser, "EMailNotification=" + std::string(1500, 'm') + "\n");
    // 1500 characters are cut to kPjlValueBufferSize - 1, that is 1023.
    EXPECT_EQ(jobHeader(),
              kJobHeaderStart + "@PJL SET ZJOBFINISHNOTICE=\"" + std::string(1023, 'm') + "\"\n");
}

TEST_F(PjlWrapperTest, ColourAdjustmentLines) {
    struct Case {
        const char* name;
        const char* colourSpace;  // "CaColorSpace" option, or none
        std::function<void(JobSettings&)> setUp;
        std::string expected;
    };
    const auto adjusted = [](JobSettings& settings) {
        settings.colorMode = 1;
        copyText(settings.adjustmentCode, "On");
    };
    const std::vector<Case> cases = {
        {"nothing asked", nullptr, [](JobSettings&) {}, ""},
        {"master hue wins over single hues", nullptr,
         [&](JobSettings& s) {
             adjusted(s);
             // A non-zero master hue writes ZHUE and skips every single hue, however large.
             s.hueMaster = 5;
             s.hueRed = 10.0f;
         },
         "@PJL SET ZHUE=5\n"},
        {"single hues above the threshold, in order", nullptr,
         [&](JobSettings& s) {
             adjusted(s);
             // 0.004 and -0.004 are within 0.005 and give no line, while 0.006 does. The lines
             // keep the order red, yellow, green, cyan, blue, magenta, whatever the values.
             s.hueRed = 0.004f;
             s.hueYellow = 0.006f;
             s.hueGreen = -2.5f;
             s.hueCyan = 1.0f;
             s.hueBlue = -0.004f;
             s.hueMagenta = 12.25f;
         },
         "@PJL SET ZHUEY=0.006000\n@PJL SET ZHUEG=-2.500000\n@PJL SET ZHUEC=1.000000\n"
         "@PJL SET ZHUEM=12.250000\n"},
        {"saturation, lightness, contrast after the hue", nullptr,
         [&](JobSettings& s) {
             adjusted(s);
             // A negative master hue is still non-zero and wins.
             s.hueMaster = -3;
             s.brightnessValue = 4.0f;
             s.contrastValue = -1.5f;
             // 0.01 passes the threshold. The three lines follow the hue in the order saturation,
             // lightness, contrast.
             s.saturationValue = 0.01f;
         },
         "@PJL SET ZHUE=-3\n@PJL SET ZSATURATION=0.010000\n@PJL SET ZLIGHTNESS=4.000000\n"
         "@PJL SET ZCONTRAST=-1.500000\n"},
        {"adjustment off", nullptr,
         [&](JobSettings& s) {
             adjusted(s);
             // The comparison with "On" is case-sensitive, so "on" counts as off.
             copyText(s.adjustmentCode, "on");
             s.hueMaster = 5;
         },
         ""},
        {"monochrome set", nullptr,
         [&](JobSettings& s) {
             adjusted(s);
             // colorMode 0 writes no colour line, even with the adjustment on.
             s.colorMode = 0;
             s.hueMaster = 5;
         },
         ""},
        {"RGB levels even with adjustment off, and nothing else", "1",
         [](JobSettings& s) {
             // With CaColorSpace equal to "1", only the three RGB level lines are considered, and
             // nothing else is written even with adjustment off. The magentaGreen value of 0.004
             // is under the threshold and gives no line.
             s.cyanRed = 0.006f;
             s.magentaGreen = 0.004f;
             s.yellowBlue = -7.0f;
             s.hueMaster = 5;
             s.saturationValue = 3.0f;
         },
         "@PJL SET ZRGBLEVELR=0.006000\n@PJL SET ZRGBLEVELB=-7.000000\n"},
        {"RGB levels only for exactly 1", "1 ",
         [&](JobSettings& s) {
             // The option must equal "1" exactly: "1 " with a trailing blank falls through to the
             // hue path.
             adjusted(s);
             s.cyanRed = 3.0f;
             s.hueMaster = 2;
         },
         "@PJL SET ZHUE=2\n"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // TearDown and then SetUp give each case a fresh scratch root, fresh settings and no
        // options.
        TearDown();
        SetUp();
        if (testCase.colourSpace != nullptr) addOption("CaColorSpace", testCase.colourSpace);
        testCase.setUp(*settings_);
        EXPECT_EQ(jobHeader(), kJobHeaderStart + testCase.expected);
    }
}

// A process locale whose decimal point is a comma does not reach the device.
TEST_F(PjlWrapperTest, AdjustmentsAlwaysUseADecimalPoint) {
    // localedef builds a locale with a decimal comma into the scratch root, and LOCPATH points
    // setlocale there. If either step fails, the test is skipped, not failed.
    const std::string build =
        "localedef -i de_DE -f UTF-8 '" + root_ + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0) GTEST_SKIP() << "no locale with a decimal comma";
    const char* previousPath = std::getenv("LOCPATH");
    const std::string savedPath = previousPath != nullptr ? previousPath : "";
    setenv("LOCPATH", root_.c_str(), 1);
    const bool switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    std::string header;
    if (switched) {
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        // The probe proves that printf formatting now writes a comma, so the later 1.500000 shows
        // that writeAdjustment switches to the C locale itself.
        EXPECT_STREQ(probe, "1,5");  // the locale is in effect
        settings_->colorMode = 1;
        copyText(settings_->adjustmentCode, "On");
        settings_->hueRed = 1.5f;
        header = jobHeader();
        // The locale is reset, and LOCPATH is restored in both branches before any skip, so later
        // tests run in the usual environment.
        std::setlocale(LC_ALL, "C");
    }
    if (savedPath.empty()) {
        unsetenv("LOCPATH");
    } else {
        setenv("LOCPATH", savedPath.c_str(), 1);
    }
    if (!switched) GTEST_SKIP() << "the locale could not be switched on";
    EXPECT_EQ(header, kJobHeaderStart + "@PJL SET ZHUER=1.500000\n");
}

TEST_F(PjlWrapperTest, SettingsBlockOfAnUnknownUserHasNamesOnly) {
    // An unknown account gets only the job and user names, even with box and login keys in its
    // file.
    writeConfig(kUnknownUser, "CustomBox=7\nUserLoginName=" + *encodeCredential("jdoe") + "\n");
    EXPECT_EQ(jobSettings(),
              "@PJL SET JOBNAME=\"Quarterly report\"\n"
              "@PJL SET USERNAME=\"velmora-no-such-user\"\n"
              "@PJL ENTER LANGUAGE=POSTSCRIPT\n");
}

TEST_F(PjlWrapperTest, SettingsBlockOfAKnownUserWithoutFile) {
    setUser(kKnownUser);
    EXPECT_EQ(jobSettings(),
              "@PJL SET JOBNAME=\"Quarterly report\"\n"
              "@PJL SET USERNAME=\"root\"\n"
              "@PJL ENTER LANGUAGE=POSTSCRIPT\n");
}

TEST_F(PjlWrapperTest, SettingsBlockOfAKnownUserWithBoxAndLogin) {
    setUser(kKnownUser);
    // Keys in a different order than they are written; an empty box name
    // still counts.
    writeConfig(kKnownUser, "UserLoginPass=" + *encodeCredential("s3cret \"pw\"") +
                                "\nCustomBoxPassword=0042\nCustomBox=\nUserLoginName=" +
                                *encodeCredential("jdoe") + "\n");
    // writePjlJobSettings fixes the order: box, box password, login name, login password. The
    // decoded password keeps its double quotes, since only the user name has them replaced.
    EXPECT_EQ(jobSettings(),
              "@PJL SET JOBNAME=\"Quarterly report\"\n"
              "@PJL SET USERNAME=\"root\"\n"
              "@PJL SET HOLD=ZUSERBOX\n"
              "@PJL SET ZUSERBOXID=\"\"\n"
              "@PJL SET ZUSERBOXPASSWORD=\"0042\"\n"
              "@PJL SET ZLOGINID=\"jdoe\"\n"
              "@PJL SET ZLOGINPWD=\"s3cret \"pw\"\"\n"
              "@PJL ENTER LANGUAGE=POSTSCRIPT\n");
}

TEST_F(PjlWrapperTest, LoginValuesThatAreEmptyOrDoNotDecodeAreLeftOut) {
    setUser(kKnownUser);
    // A box password without a box, an empty login name, an odd-length
    // password: none of them gives a line.
    writeConfig(kKnownUser, "CustomBoxPassword=1\nUserLoginName=\nUserLoginPass=" +
                                *encodeCredential("pw") + "0\n");
    // There is no ZUSERBOXPASSWORD line, because the box password is read only when CustomBox is
    // present.
    EXPECT_EQ(jobSettings(),
              "@PJL SET JOBNAME=\"Quarterly report\"\n"
              "@PJL SET USERNAME=\"root\"\n"
              "@PJL ENTER LANGUAGE=POSTSCRIPT\n");
}

TEST_F(PjlWrapperTest, InputPjlHeaderIsFilteredAndSettingsGoBeforeThePostScript) {
    setUser(kKnownUser);
    writeConfig(kKnownUser, "CustomBox=12\n");
    // The input's own UEL job line is dropped because it is the first line. The first JOB NAME,
    // RDYMSG, "SET USERNAME =" and ENTER LANGUAGE lines are dropped, while later ones and
    // unhandled lines such as RESOLUTION are copied.
    const StageResult result = headerStage(
        "\x1b%-12345X@PJL JOB\n"
        "@PJL JOB NAME=\"from the application\"\n"
        "@PJL RDYMSG DISPLAY=\"Printing\"\n"
        "@PJL SET USERNAME = \"someone\"\n"
        "@PJL SET RESOLUTION=600\n"
        "@PJL JOB NAME=\"second\"\n"
        "@PJL ENTER LANGUAGE=POSTSCRIPT\n"
        "%!PS-Adobe-3.0\n"
        "%%Title: from the application\n"
        "%%Creator: writer\n"
        "%%For: someone\n"
        "%%For: someone else\n"
        "%%Title:no blank\n"
        "%%Pages: (atend)\n"
        "%%EndComments\n"
        "%%BeginProlog\n");
    // The settings stand right before %!PS-Adobe, after the PJL lines that were copied. Title and
    // For are replaced only at their first occurrence and only with the blank after the colon, so
    // "%%Title:no blank" is copied as it is.
    EXPECT_EQ(result.output,
              "@PJL SET RESOLUTION=600\n"
              "@PJL JOB NAME=\"second\"\n"
              "@PJL SET JOBNAME=\"Quarterly report\"\n"
              "@PJL SET USERNAME=\"root\"\n"
              "@PJL SET HOLD=ZUSERBOX\n"
              "@PJL SET ZUSERBOXID=\"12\"\n"
              "@PJL ENTER LANGUAGE=POSTSCRIPT\n"
              "%!PS-Adobe-3.0\n"
              "%%Title: Quarterly report\n"
              "%%Creator: writer\n"
              "%%For: root\n"
              "%%For: someone else\n"
              "%%Title:no blank\n"
              "%%Pages: (atend)\n");
    EXPECT_EQ(result.outcome, StageOutcome::kEndLine);
    // The end line is left in current and is not written; the following read returns the next
    // line.
    EXPECT_EQ(result.current, "%%EndComments\n");
    EXPECT_EQ(result.nextLine, "%%BeginProlog\n");
    EXPECT_TRUE(result.creatorSeen);
}

// Here %!PS-Adobe comes first, so the settings come first. The UEL is dropped only as the first
// line, so the later one is copied, and the second Creator line is copied too.
TEST_F(PjlWrapperTest, OnlyTheFirstOfEachHandledLineIsTaken) {
    const StageResult result = headerStage(
        "%!PS-Adobe-3.0\n"
        "@PJL RDYMSG a\n"
        "@PJL RDYMSG b\n"
        "@PJL ENTER LANGUAGE=POSTSCRIPT\n"
        "@PJL ENTER LANGUAGE=POSTSCRIPT\n"
        "%!PS-Adobe-3.0 EPSF\n"
        "\x1b%-12345X@PJL\n"
        "%%Creator: one\n"
        "%%Creator: two\n");
    EXPECT_EQ(result.output,
              "@PJL SET JOBNAME=\"Quarterly report\"\n"
              "@PJL SET USERNAME=\"velmora-no-such-user\"\n"
              "@PJL ENTER LANGUAGE=POSTSCRIPT\n"
              "%!PS-Adobe-3.0\n"
              "@PJL RDYMSG b\n"
              "@PJL ENTER LANGUAGE=POSTSCRIPT\n"
              "%!PS-Adobe-3.0 EPSF\n"
              "\x1b%-12345X@PJL\n"
              "%%Creator: one\n"
              "%%Creator: two\n");
    // There is no %%EndComments, so the stage runs to the end of the input.
    EXPECT_EQ(result.outcome, StageOutcome::kEndOfInput);
    EXPECT_TRUE(result.creatorSeen);
}

TEST_F(PjlWrapperTest, DocumentWithoutPostScriptLineGetsNoSettings) {
    const StageResult result = headerStage("@PJL SET COPIES=2\n%%Title: x\n%%EndComments\n");
    // Without a %!PS-Adobe line, writePjlJobSettings is never called, so there are no job settings
    // and no ENTER LANGUAGE line, but the title is still replaced.
    EXPECT_EQ(result.output, "@PJL SET COPIES=2\n%%Title: Quarterly report\n");
    EXPECT_EQ(result.outcome, StageOutcome::kEndLine);
    EXPECT_FALSE(result.creatorSeen);
}

TEST_F(PjlWrapperTest, HostileNamesStartNoLineOfTheirOwn) {
    // Every CR, LF, ESC and DEL in the names becomes a blank, so the injected text stays inside
    // the value or comment it was written into.
    settings_->jobTicket->jobName = "evil\r\n@PJL SET HOLD=ON\n%%Pages: 99\x1b%-12345X";
    settings_->jobTicket->userName = "mallory\n%%Pages: 99\r@PJL SET HOLD=ON\x7f";
    std::string output = jobHeader();
    output += headerStage("%!PS-Adobe-3.0\n%%Title: t\n%%For: f\n%%EndComments\n").output;

    // The UEL inside the job name loses only its ESC byte, which leaves "%-12345X" as plain text.
    EXPECT_EQ(output,
              "\n\x1b%-12345X@PJL JOB NAME=\"evil  @PJL SET HOLD=ON %%Pages: 99 %-12345X\"\n"
              "@PJL COMMENT Orbfilter for Linux Version is Phase3 PreAlpha1\n"
              "@PJL SET JOBNAME=\"evil  @PJL SET HOLD=ON %%Pages: 99 %-12345X\"\n"
              "@PJL SET USERNAME=\"mallory %%Pages: 99 @PJL SET HOLD=ON \"\n"
              "@PJL ENTER LANGUAGE=POSTSCRIPT\n"
              "%!PS-Adobe-3.0\n"
              "%%Title: evil  @PJL SET HOLD=ON %%Pages: 99 %-12345X\n"
              "%%For: mallory %%Pages: 99 @PJL SET HOLD=ON \n");
    // Whatever the device takes as a line end, no line begins with the
    // injected commands.
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find_first_of("\r\n", start);
        const std::string line =
            output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // rfind with position 0 returns 0 only when the line starts with the text, so each check
        // fails just for a line that begins with an injected command.
        EXPECT_NE(line.rfind("@PJL SET HOLD=ON", 0), 0u) << line;
        EXPECT_NE(line.rfind("%%Pages: 99", 0), 0u) << line;
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

}  // namespace
