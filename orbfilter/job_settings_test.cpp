/*
 * Drives job intake the way the filter does: Arguments builds the CUPS filter argument vector,
 * Options parses an option string with the CUPS library, and intake runs readJobSettings and then
 * readUserSettings over loadUserConfig on one record. The UserConfigFolder fixture points
 * userConfigRoot at a scratch folder before each test and hands it nullptr afterwards, so every
 * file a known-user test reads is one that the test wrote itself. The remaining tests cover name
 * cleaning and stamping, decimal reading under a comma locale, and whether the clamp ranges agree
 * with the numeric choices in the product PPDs.
 */
#include "job_settings.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <algorithm>
#include <string>
#include <vector>

namespace {

// True when text is a blank and the "%y%m%d %H%M%S" stamp.
bool isStamp(const std::string& text) {
    // Each 'd' stands for one digit and each blank for a literal blank, giving 14 characters: the
    // blank before the stamp, six date digits, a blank and six time digits. Adding the terminator
    // gives the 15 of kStampReserve.
    const char* shape = " dddddd dddddd";
    if (text.size() != std::strlen(shape)) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        // At a 'd' position any non-digit fails the check; at any other position any character
        // other than a blank fails it.
        if (shape[i] == 'd' ? !digit : text[i] != ' ') {
            return false;
        }
    }
    return true;
}

// A known account and one that no system has.
constexpr const char* kKnownUser = "root";
// isLocalUser is false for this name, so jobs sent under it get neither the configuration overlay
// nor the time stamp on the job name.
constexpr const char* kUnknownUser = "velmora-no-such-user";
constexpr const char* kQueue = "testqueue";

// Filter arguments for a user and title.
struct Arguments {
    // argv holds pointers into the buffers of queue, user and title. A test that assigns queue
    // again must also reset argv[0], as otherQueue and noFile do.
    std::string queue = kQueue;
    std::string user;
    std::string title;
    std::vector<const char*> argv;

    Arguments(const std::string& userName, const std::string& jobTitle)
        : user(userName), title(jobTitle) {
        // The positions match kArgQueue through kArgOptions, with job id "42", one copy and an
        // empty option text; the nullptr closes the vector. The options themselves reach intake
        // through Options.
        argv = {queue.c_str(), "42", user.c_str(), title.c_str(), "1", "", nullptr};
    }
    const char* const* get() const { return argv.data(); }
};

// A parsed CUPS option string.
struct Options {
    int count = 0;
    cups_option_t* list = nullptr;
    // cupsParseOptions starts from an empty list here and returns the option count. The destructor
    // frees the list, and copying is deleted so that the list is freed exactly once.
    explicit Options(const char* text) { count = cupsParseOptions(text, 0, &list); }
    ~Options() { cupsFreeOptions(count, list); }
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;
};

// A scratch folder of user configuration files, in place of the system's.
class UserConfigFolder : public ::testing::Test {
protected:
    // Any test that fails to create its scratch folder stops here, before a config root is set.
    void SetUp() override {
        root_ = makeScratchFolder("orbfilter-config");
        ASSERT_FALSE(root_.empty());
        setUserConfigRoot(root_.c_str());
    }
    void TearDown() override {
        setUserConfigRoot(nullptr);
        ASSERT_TRUE(removeScratchFolder(root_));
    }
    void writeConfig(const std::string& user, const std::string& queue, const std::string& text) {
        std::string folder = root_ + "/" + user;
        // The result of mkdir is ignored because the folder already exists when a test writes a
        // second file for the same user. The file is opened in binary mode so that a "\r\n" line
        // end reaches the disk unchanged.
        mkdir(folder.c_str(), 0755);
        std::ofstream file(folder + "/" + queue + ".cfg", std::ios::binary);
        file << text;
    }
    std::string root_;
};

// Intake of an option string and optional configuration text.
std::unique_ptr<JobSettings> intake(const char* optionText, const Arguments& arguments) {
    // The option list lives until intake returns. Options are read first and the user's file is
    // overlaid afterwards, so a value in the file replaces the value from the options.
    Options options(optionText);
    auto settings = std::make_unique<JobSettings>();
    readJobSettings(*settings, options.count, options.list, arguments.get());
    readUserSettings(*settings, loadUserConfig(arguments.get()));
    return settings;
}

// jobTicket stays null in a new record; the intake tests assert that readJobSettings has created
// it.
TEST(JobSettingsTest, NewRecordHoldsStartingValues) {
    JobSettings settings;
    EXPECT_EQ(settings.jobTicket, nullptr);
    EXPECT_EQ(settings.nup, 1);
    EXPECT_EQ(settings.pageinsertCode, -1);
    EXPECT_EQ(settings.covermodeCode, 0);
    EXPECT_EQ(settings.duplexNum, 0);
    EXPECT_EQ(settings.brightnessValue, 0.0f);
    EXPECT_STREQ(settings.watermarkCode, "");
    EXPECT_EQ(settings.mediaTypeStr, "");
    EXPECT_EQ(settings.frontCoverStr, "");
    JobTicket ticket;
    EXPECT_TRUE(ticket.jobName.empty());
    EXPECT_EQ(ticket.pageCount, 0);
}

// Builds a German locale with localedef inside a scratch folder and points LOCPATH at that folder
// so setlocale can find it. The test then checks that readDecimal and readJobSettings still read a
// dot as the decimal point while strtod reads a comma.
TEST(JobSettingsTest, DecimalPointIsAlwaysADot) {
    std::string folder = makeScratchFolder("orbfilter-locale");
    ASSERT_FALSE(folder.empty());
    std::string build = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
    bool built = std::system(build.c_str()) == 0;
    // An unset LOCPATH and an empty one are both restored as unset.
    std::string previousPath = std::getenv("LOCPATH") != nullptr ? std::getenv("LOCPATH") : "";
    bool switched = false;
    if (built) {
        setenv("LOCPATH", folder.c_str(), 1);
        switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    if (switched) {
        EXPECT_DOUBLE_EQ(std::strtod("1,5", nullptr), 1.5);  // the locale is in effect
        EXPECT_DOUBLE_EQ(readDecimal("-3.7"), -3.7);
        // readDecimal stops at the comma, so "1,5" reads as 1.0 and not as 1.5.
        EXPECT_DOUBLE_EQ(readDecimal("1,5"), 1.0);
        Options options("ColorModel=CMYK Cabt=2.5 CaHr=-0.75");
        Arguments arguments(kUnknownUser, "t");
        JobSettings settings;
        readJobSettings(settings, options.count, options.list, arguments.get());
        EXPECT_FLOAT_EQ(settings.brightnessValue, 2.5f);
        EXPECT_FLOAT_EQ(settings.hueRed, -0.75f);
        // The test returns to the C locale before checking LOCPATH, so later tests never run under
        // the comma locale.
        std::setlocale(LC_ALL, "C");
    }
    if (previousPath.empty()) {
        unsetenv("LOCPATH");
    } else {
        setenv("LOCPATH", previousPath.c_str(), 1);
    }
    removeScratchFolder(folder);
    // The skip comes after the cleanup, because GTEST_SKIP returns from the test at once.
    if (!switched) {
        GTEST_SKIP() << "no locale with a decimal comma could be built";
    }
}

// In the last case, 79 x's followed by "\"yz" make 82 characters. The cut to 80 keeps the 79 x's
// and the quote, and dropping the quote then leaves 79 characters.
TEST(JobSettingsTest, CleanJobName) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {std::string(100, 'a'), std::string(80, 'a')},
        {"my\\ report", "my report"},
        {"say \"hi\"", "say hi"},
        {"a\\b", "a\\b"},
        {"", ""},
        // The cut comes first: a quote beyond 80 characters does not make room.
        {std::string(79, 'x') + "\"yz", std::string(79, 'x')},
    };
    for (const Case& c : cases) {
        JobTicket ticket;
        setJobName(ticket, c.text.c_str());
        EXPECT_EQ(ticket.jobName, c.expected) << c.text;
    }
}

// A backslash is dropped and the character after it is kept. The character that follows such a
// pair is copied without being examined: in a\x\y, "\x" gives x, the next backslash is copied as
// is, and y follows it, giving ax\y.
TEST(JobSettingsTest, UnescapeUserName) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"alice", "alice"},
        {"dom\\\\alice", "dom\\alice"},  // an escaped backslash
        {"a\\ b", "a b"},
        {"a\\x\\y", "ax\\y"},  // the character after a pair is copied unexamined
        {"a\\xy\\z", "axyz"},
        {"abc\\", "abc"},        // a trailing lone backslash goes
        {"ab\\c", "abc"},
        {"\\", ""},
    };
    for (const Case& c : cases) {
        JobTicket ticket;
        ticket.userName = c.text;
        unescapeUserName(ticket);
        EXPECT_EQ(ticket.userName, c.expected) << c.text;
    }
}

// With a buffer of 81, 81 - 15 = 66 characters of the 90-character name are kept, followed by the
// 14-character stamp, which gives 80 characters and the terminator.
TEST(JobSettingsTest, StampJobName) {
    JobSettings settings;
    settings.jobTicket = std::make_unique<JobTicket>();
    settings.jobTicket->jobName = std::string(90, 'n');
    char buffer[kStampedJobNameSize];
    stampJobName(settings, buffer, sizeof buffer);
    std::string stamped = buffer;
    EXPECT_EQ(stamped.substr(0, 66), std::string(66, 'n'));
    EXPECT_TRUE(isStamp(stamped.substr(66))) << buffer;

    settings.jobTicket->jobName = "short";
    stampJobName(settings, buffer, sizeof buffer);
    stamped = buffer;
    EXPECT_EQ(stamped.substr(0, 5), "short");
    EXPECT_TRUE(isStamp(stamped.substr(5))) << buffer;

    // A 10-byte buffer is smaller than kStampReserve; the check is only that the result fills the
    // buffer exactly, with nine characters and a terminator.
    char small[10];
    stampJobName(settings, small, sizeof small);
    EXPECT_EQ(std::strlen(small), sizeof small - 1);
}

// One intake case: an option string and what it must give.
struct IntakeCase {
    const char* name;
    const char* options;
    std::function<void(const JobSettings&)> check;
};

// These cases also show the reading rules. Numbers are read from the front of the text ("3abc"
// gives 3, "x" gives 0). "True" and "true" turn the watermark on but "TRUE" does not, and the
// Duplex and Pins values must match their case exactly. A number-up of 4 clears the covers, the
// interleave and the inserts.
TEST(JobSettingsTest, ReadJobSettingsFromOptions) {
    const IntakeCase cases[] = {
        {"no options", "",
         [](const JobSettings& s) {
             EXPECT_EQ(s.nup, 1);
             EXPECT_STREQ(s.watermarkCode, "Off");
             EXPECT_STREQ(s.adjustmentCode, "Off");
             EXPECT_STREQ(s.pageinsertState, "Off");
             EXPECT_STREQ(s.inputSlot, "");
             EXPECT_EQ(s.pageinsertCode, -1);
             EXPECT_EQ(s.colorMode, 0);
             EXPECT_EQ(s.jobTicket->accessCodeFlag, 0);
             EXPECT_EQ(s.borderFlag, 0);
             EXPECT_EQ(s.orientationFlag, 0);
         }},
        {"number-up 4 turns sheets off",
         "number-up=4 ZmCoverModeValue=3 ZmIntLvValue=1 Pins=On ZmPageinsertValue=2",
         [](const JobSettings& s) {
             EXPECT_EQ(s.nup, 4);
             EXPECT_EQ(s.pageinsertCode, -1);
             EXPECT_EQ(s.covermodeCode, 0);
             EXPECT_EQ(s.transparencyinterleavingCode, 0);
         }},
        {"rows without columns", "com.apple.print.PrintSettings.PMLayoutRows..n.=2",
         [](const JobSettings& s) { EXPECT_EQ(s.nup, 1); }},
        {"rows and columns",
         "com.apple.print.PrintSettings.PMLayoutRows..n.=2 "
         "com.apple.print.PrintSettings.PMLayoutColumns..n.=3",
         [](const JobSettings& s) { EXPECT_EQ(s.nup, 6); }},
        {"number-up wins",
         "number-up=2 com.apple.print.PrintSettings.PMLayoutRows..n.=2 "
         "com.apple.print.PrintSettings.PMLayoutColumns..n.=3",
         [](const JobSettings& s) { EXPECT_EQ(s.nup, 2); }},
        {"rotation, access code, border", "Rot=7 AccessCodeValue page-border=none",
         [](const JobSettings& s) {
             EXPECT_EQ(s.jobTicket->rotation, 7);
             EXPECT_EQ(s.jobTicket->accessCodeFlag, 1);
             EXPECT_EQ(s.borderFlag, 1);
         }},
        {"duplex tumble", "Duplex=DuplexTumble",
         [](const JobSettings& s) {
             EXPECT_EQ(s.duplexNum, 1);
             EXPECT_EQ(s.duplexFlag, 1);
         }},
        {"duplex no tumble", "Duplex=DuplexNoTumble",
         [](const JobSettings& s) {
             EXPECT_EQ(s.duplexNum, 2);
             EXPECT_EQ(s.duplexFlag, 1);
         }},
        {"duplex in lower case is unknown", "Duplex=duplextumble",
         [](const JobSettings& s) {
             EXPECT_EQ(s.duplexNum, 0);
             EXPECT_EQ(s.duplexFlag, 0);
         }},
        {"watermark True", "Wren=True",
         [](const JobSettings& s) { EXPECT_STREQ(s.watermarkCode, "On"); }},
        {"watermark true", "Wren=true",
         [](const JobSettings& s) { EXPECT_STREQ(s.watermarkCode, "On"); }},
        {"watermark TRUE", "Wren=TRUE",
         [](const JobSettings& s) { EXPECT_STREQ(s.watermarkCode, "Off"); }},
        {"unspecified media type and orientation",
         "ZmUnspecified "
         "com.apple.print.subTicket.page_format_ticket..d.com.apple.print.PageFormat.PMOrientation..n.=2",
         [](const JobSettings& s) {
             EXPECT_EQ(s.unspecifiedFlag, 1);
             EXPECT_EQ(s.orientationFlag, 1);
         }},
        {"cover and interleave codes", "ZmCovermodeRadioButtonState=2 ZmCoverModeValue=15 ZmIntLvValue=2",
         [](const JobSettings& s) {
             EXPECT_EQ(s.covermodeButtonState, 2);
             EXPECT_EQ(s.covermodeCode, 15);
             EXPECT_EQ(s.transparencyinterleavingCode, 2);
         }},
        {"page inserts on", "Pins=On ZmPageinsertValue=2 ZmPageinsertNums=3,5 InputSlot=Tray2",
         [](const JobSettings& s) {
             EXPECT_STREQ(s.pageinsertState, "On");
             EXPECT_EQ(s.pageinsertCode, 2);
             EXPECT_STREQ(s.pageinsertValue, "3,5");
             EXPECT_STREQ(s.inputSlot, "Tray2");
         }},
        {"page inserts on without values", "Pins=On",
         [](const JobSettings& s) {
             EXPECT_EQ(s.pageinsertCode, -1);
             EXPECT_STREQ(s.pageinsertValue, "");
         }},
        {"page inserts off", "Pins=Off ZmPageinsertValue=2 ZmPageinsertNums=3",
         [](const JobSettings& s) {
             EXPECT_EQ(s.pageinsertCode, -1);
             EXPECT_STREQ(s.pageinsertValue, "");
         }},
        {"page inserts on in lower case", "Pins=on ZmPageinsertValue=2",
         [](const JobSettings& s) { EXPECT_EQ(s.pageinsertCode, -1); }},
        {"colour set with CMYK",
         "ColorModel=CMYK Cabt=1.5 Cact=-2.25 CaHueMaster=5 CaHr=10 CaHy=0.5 CaHg=-1 CaHc=2 "
         "CaHb=3 CaHm=4 Cast=6.5 CaCR=0.006 CaMG=-0.004 CaYB=7",
         [](const JobSettings& s) {
             EXPECT_EQ(s.colorMode, 1);
             EXPECT_FLOAT_EQ(s.brightnessValue, 1.5f);
             EXPECT_FLOAT_EQ(s.contrastValue, -2.25f);
             EXPECT_EQ(s.hueMaster, 5);
             EXPECT_FLOAT_EQ(s.hueRed, 10.0f);
             EXPECT_FLOAT_EQ(s.hueYellow, 0.5f);
             EXPECT_FLOAT_EQ(s.hueGreen, -1.0f);
             EXPECT_FLOAT_EQ(s.hueCyan, 2.0f);
             EXPECT_FLOAT_EQ(s.hueBlue, 3.0f);
             EXPECT_FLOAT_EQ(s.hueMagenta, 4.0f);
             EXPECT_FLOAT_EQ(s.saturationValue, 6.5f);
             EXPECT_FLOAT_EQ(s.cyanRed, 0.006f);
             EXPECT_FLOAT_EQ(s.magentaGreen, -0.004f);
             EXPECT_FLOAT_EQ(s.yellowBlue, 7.0f);
             EXPECT_EQ(s.brightnessMonoValue, 0);
             EXPECT_EQ(s.contrastMonoValue, 0);
         }},
        {"colour set through adjustment", "ColorModel=Gray Cadj=True Cabt=1.5",
         [](const JobSettings& s) {
             EXPECT_STREQ(s.adjustmentCode, "On");
             EXPECT_EQ(s.colorMode, 1);
             EXPECT_FLOAT_EQ(s.brightnessValue, 1.5f);
             EXPECT_EQ(s.brightnessMonoValue, 0);
         }},
        {"monochrome set", "ColorModel=Gray Cabt=-3.7 Cact=4.9 CaHr=3",
         [](const JobSettings& s) {
             EXPECT_EQ(s.colorMode, 0);
             // The monochrome set holds integers cut toward zero: -3.7 gives -3 and 4.9 gives 4.
             EXPECT_EQ(s.brightnessMonoValue, -3);
             EXPECT_EQ(s.contrastMonoValue, 4);
             EXPECT_EQ(s.brightnessValue, 0.0f);
             EXPECT_EQ(s.hueRed, 0.0f);
         }},
        {"ColorModel compared in full", "ColorModel=CMYKX Cabt=2",
         [](const JobSettings& s) {
             EXPECT_EQ(s.colorMode, 0);
             EXPECT_EQ(s.brightnessMonoValue, 2);
         }},
        {"colour values clamped to the offered range, the non-finite ones absent",
         "ColorModel=CMYK Cabt=1e39 Cact=-1e400 CaHueMaster=99 CaHr=10.5 CaHy=-11 CaHg=nan "
         "CaHc=inf CaHb=-10 CaHm=1e2 Cast=25 CaCR=-1e39 CaMG=9.75 CaYB=0x20",
         [](const JobSettings& s) {
             // 1e39 does not fit a float and -1e400 does not fit a double, so both count as absent
             // and give 0, as do nan and inf. CaHueMaster=99 clamps to 10, CaHy=-11 to -10 and
             // Cast=25 to 10. CaYB=0x20 gives 0.
             EXPECT_EQ(s.brightnessValue, 0.0f);
             EXPECT_EQ(s.contrastValue, 0.0f);
             EXPECT_EQ(s.hueMaster, 10);
             EXPECT_EQ(s.hueRed, 10.0f);
             EXPECT_EQ(s.hueYellow, -10.0f);
             EXPECT_EQ(s.hueGreen, 0.0f);
             EXPECT_EQ(s.hueCyan, 0.0f);
             EXPECT_EQ(s.hueBlue, -10.0f);
             EXPECT_EQ(s.hueMagenta, 10.0f);
             EXPECT_EQ(s.saturationValue, 10.0f);
             EXPECT_EQ(s.cyanRed, 0.0f);
             EXPECT_EQ(s.magentaGreen, 9.75f);
             EXPECT_EQ(s.yellowBlue, 0.0f);
         }},
        {"master hue below the range", "ColorModel=CMYK CaHueMaster=-2147483648",
         [](const JobSettings& s) { EXPECT_EQ(s.hueMaster, -10); }},
        {"monochrome values clamped, the non-finite ones absent",
         "ColorModel=Gray Cabt=-1e30 Cact=1e39",
         [](const JobSettings& s) {
             // -1e30 is finite and clamps to -10, while 1e39 does not fit a float and gives 0.
             EXPECT_EQ(s.brightnessMonoValue, -10);
             EXPECT_EQ(s.contrastMonoValue, 0);
         }},
        {"numbers with trailing text", "ZmCoverModeValue=3abc number-up=x",
         [](const JobSettings& s) {
             EXPECT_EQ(s.covermodeCode, 3);
             EXPECT_EQ(s.nup, 0);
         }},
    };
    // Because the user is not local, every value in these cases comes from the options alone.
    Arguments arguments(kUnknownUser, "Title");
    for (const IntakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<JobSettings> settings = intake(c.options, arguments);
        ASSERT_NE(settings->jobTicket, nullptr);
        c.check(*settings);
    }
}

TEST(JobSettingsTest, LongOptionTextsAreCut) {
    // The value is 100 characters longer than the field, so the expected result is the field's
    // size less one for the terminator.
    std::string text = "InputSlot=" + std::string(kSettingTextSize + 100, 's');
    Arguments arguments(kUnknownUser, "t");
    std::unique_ptr<JobSettings> settings = intake(text.c_str(), arguments);
    EXPECT_EQ(std::strlen(settings->inputSlot), kSettingTextSize - 1);
}

TEST(JobSettingsTest, TicketFromArguments) {
    // The 100-character title is cut to 80 before the quote is removed, so the quote is already
    // gone with the cut. The user name loses its escaping backslash. The user is not local, so the
    // name carries no stamp.
    Arguments arguments("dom\\\\alice", std::string(100, 't') + "\"");
    std::unique_ptr<JobSettings> settings = intake("", arguments);
    EXPECT_EQ(settings->jobTicket->jobName, std::string(80, 't'));
    EXPECT_EQ(settings->jobTicket->userName, "dom\\alice");
    EXPECT_EQ(settings->jobTicket->accountIdFlag, 0);
    EXPECT_EQ(settings->jobNameOverwriteFlag, 0);
}

TEST_F(UserConfigFolder, LookupUserConfig) {
    // Lines are split at '\n' only, so "crlf\r" keeps its carriage return and "blank  " keeps its
    // trailing blanks. Keys must match exactly, including case, and the value is everything after
    // the first '='.
    writeConfig(kKnownUser, kQueue,
                "Plain=value\n"
                "CustomJobName=a=b=c\n"
                "customjobname=lower\n"
                "NoEquals\n"
                "Empty=\n"
                "Windows=crlf\r\n"
                "Trailing=blank  \n"
                "Twice=first\n"
                "Twice=second\n"
                "Last=no newline");
    Arguments arguments(kKnownUser, "t");
    struct Case {
        const char* key;
        std::optional<std::string> expected;
    };
    // The first of two lines with the same key wins. A line without '=' has no key, and neither an
    // empty key nor a prefix of a key ("Plai") matches anything.
    const Case cases[] = {
        {"Plain", "value"},       {"CustomJobName", "a=b=c"}, {"customjobname", "lower"},
        {"NoEquals", std::nullopt}, {"NoEquals\n", std::nullopt}, {"Empty", ""},
        {"Windows", "crlf\r"},    {"Trailing", "blank  "},     {"Twice", "first"},
        {"Last", "no newline"},   {"Missing", std::nullopt},   {"", std::nullopt},
        {"Plai", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lookupUserConfig(loadUserConfig(arguments.get()), c.key), c.expected) << c.key;
    }
    // The same user on another queue looks for a different file, which does not exist, so every
    // key counts as absent.
    Arguments otherQueue(kKnownUser, "t");
    otherQueue.queue = "otherqueue";
    otherQueue.argv[0] = otherQueue.queue.c_str();
    EXPECT_EQ(lookupUserConfig(loadUserConfig(otherQueue.get()), "Plain"), std::nullopt);
}

TEST_F(UserConfigFolder, LookupRefusesUnusablePaths) {
    writeConfig(kKnownUser, kQueue, "Plain=value\n");
    // "x/../root" contains '/' and ".." is not a path component, so both are refused even though a
    // file exists for root. A user name of 256 characters makes the path too long to fit
    // kUserConfigPathSize.
    Arguments traversal("x/../" + std::string(kKnownUser), "t");
    EXPECT_EQ(lookupUserConfig(loadUserConfig(traversal.get()), "Plain"), std::nullopt);
    Arguments dotdot("..", "t");
    EXPECT_EQ(lookupUserConfig(loadUserConfig(dotdot.get()), "Plain"), std::nullopt);
    Arguments longUser(std::string(kUserConfigPathSize, 'u'), "t");
    EXPECT_EQ(lookupUserConfig(loadUserConfig(longUser.get()), "Plain"), std::nullopt);
}

TEST_F(UserConfigFolder, OverlayForLocalUser) {
    writeConfig(kKnownUser, kQueue,
                "CustomWatermarkSet=CONFIDENTIAL\n"
                "CustomJobName=Quarterly \"final\"\n"
                "ReplaceJob=1\n"
                "AccessCode=1234\n"
                "CustomAccountID=77\n"
                "ZmCovermodeRadioButtonState=2\n"
                "ZmCoverModeValue=5\n"
                "ZmIntLvValue=1\n"
                "Pins=On\n"
                "ZmPageinsertValue=2\n"
                "ZmPageinsertNums=4,9\n");
    Arguments arguments(kKnownUser, "Title");
    // The file's values come after the multi-up reset, and its insert keys
    // apply whatever the options said.
    std::unique_ptr<JobSettings> settings = intake("number-up=2 Pins=Off", arguments);
    // The quotes are removed from the configured job name. Because ReplaceJob is present, the name
    // is taken without a stamp and jobNameOverwriteFlag is 1.
    EXPECT_STREQ(settings->watermarkCustomText, "CONFIDENTIAL");
    EXPECT_EQ(settings->jobNameOverwriteFlag, 1);
    EXPECT_EQ(settings->jobTicket->jobName, "Quarterly final");
    EXPECT_EQ(settings->jobTicket->accessCodeFlag, 1);
    EXPECT_EQ(settings->jobTicket->accountIdFlag, 1);
    EXPECT_EQ(settings->covermodeButtonState, 2);
    EXPECT_EQ(settings->covermodeCode, 5);
    EXPECT_EQ(settings->transparencyinterleavingCode, 1);
    EXPECT_STREQ(settings->pageinsertState, "On");
    EXPECT_EQ(settings->pageinsertCode, 2);
    EXPECT_STREQ(settings->pageinsertValue, "4,9");
}

TEST_F(UserConfigFolder, InsertCodeFromFileDespitePinsOff) {
    // The key ReplaceJob counts even with an empty value. The insert mode is taken from the file
    // while pageinsertState keeps the "Off" that came from the options.
    writeConfig(kKnownUser, kQueue, "ReplaceJob=\nZmPageinsertValue=2\n");
    Arguments arguments(kKnownUser, "Title");
    Options options("Pins=Off ZmPageinsertValue=2");
    JobSettings settings;
    readJobSettings(settings, options.count, options.list, arguments.get());
    EXPECT_EQ(settings.pageinsertCode, -1);
    readUserSettings(settings, loadUserConfig(arguments.get()));
    EXPECT_EQ(settings.pageinsertCode, 2);
    EXPECT_STREQ(settings.pageinsertState, "Off");
}

// Only the device's insert modes 0 to 3 arm inserts, from the options and
// from the user's file alike; any other number means no inserts.
TEST_F(UserConfigFolder, InsertModeOutsideTheDevicesModesMeansNone) {
    struct Case {
        const char* value;
        int mode;
    };
    // "x" reads as 0, which is one of the device's modes, so it arms inserts in mode 0. The
    // largest int, like every number outside 0 to 3, gives -1.
    const Case cases[] = {{"0", 0}, {"3", 3}, {"4", -1}, {"-1", -1}, {"-2", -1},
                          {"99", -1}, {"2147483647", -1}, {"x", 0}};
    for (const Case& c : cases) {
        std::string optionText = std::string("Pins=On ZmPageinsertValue=") + c.value;
        std::unique_ptr<JobSettings> fromOptions =
            intake(optionText.c_str(), Arguments(kUnknownUser, "Title"));
        EXPECT_EQ(fromOptions->pageinsertCode, c.mode) << "option " << c.value;

        // The options ask for mode 1, so any other result in the file case comes from the file's
        // value.
        writeConfig(kKnownUser, kQueue, std::string("ReplaceJob=\nZmPageinsertValue=") + c.value + "\n");
        std::unique_ptr<JobSettings> fromFile = intake("Pins=On ZmPageinsertValue=1",
                                                       Arguments(kKnownUser, "Title"));
        EXPECT_EQ(fromFile->pageinsertCode, c.mode) << "file " << c.value;
    }
}

TEST_F(UserConfigFolder, CustomBoxSetsAccessCodeFlag) {
    // CustomBox sets accessCodeFlag even with an empty value. With ReplaceJob present, the title
    // is kept without a stamp.
    writeConfig(kKnownUser, kQueue, "ReplaceJob=\nCustomBox=\n");
    Arguments arguments(kKnownUser, "Title");
    std::unique_ptr<JobSettings> settings = intake("", arguments);
    EXPECT_EQ(settings->jobTicket->accessCodeFlag, 1);
    EXPECT_EQ(settings->jobTicket->jobName, "Title");
}

TEST_F(UserConfigFolder, StampWithoutReplaceJob) {
    // A known user whose file lacks "ReplaceJob".
    writeConfig(kKnownUser, kQueue, "CustomWatermarkSet=x\n");
    // For a local user whose file lacks ReplaceJob, the 90-character title is stamped into 80
    // characters: 66 of the title and the 14 of the stamp.
    Arguments withFile(kKnownUser, std::string(90, 'a'));
    std::string name = intake("", withFile)->jobTicket->jobName;
    ASSERT_EQ(name.size(), 80u) << name;
    EXPECT_EQ(name.substr(0, 66), std::string(66, 'a'));
    EXPECT_TRUE(isStamp(name.substr(66))) << name;

    // A known user without any file.
    Arguments noFile(kKnownUser, "Report");
    // Without any file, the name is still stamped: "Report" gives 6 + 14 characters.
    noFile.queue = "queue-without-file";
    noFile.argv[0] = noFile.queue.c_str();
    name = intake("", noFile)->jobTicket->jobName;
    ASSERT_EQ(name.size(), 6u + 14u) << name;
    EXPECT_EQ(name.substr(0, 6), "Report");
    EXPECT_TRUE(isStamp(name.substr(6))) << name;

    // The configured name is stamped too.
    writeConfig(kKnownUser, kQueue, "CustomJobName=Mine\n");
    name = intake("", withFile)->jobTicket->jobName;
    EXPECT_EQ(name.substr(0, 4), "Mine");
    EXPECT_TRUE(isStamp(name.substr(4))) << name;
}

TEST_F(UserConfigFolder, UnknownUserGetsNoOverlay) {
    writeConfig(kUnknownUser, kQueue, "CustomWatermarkSet=x\nZmCoverModeValue=3\nAccessCode=1\n");
    Arguments arguments(kUnknownUser, "Plain title");
    std::unique_ptr<JobSettings> settings = intake("", arguments);
    EXPECT_EQ(settings->jobTicket->jobName, "Plain title");
    EXPECT_STREQ(settings->watermarkCustomText, "");
    EXPECT_EQ(settings->covermodeCode, 0);
    EXPECT_EQ(settings->jobTicket->accessCodeFlag, 0);
}

// The user's file is read once per job, and only a regular file of sane size
// counts: a FIFO would block the job, a link to /dev/zero grow it without end.
TEST_F(UserConfigFolder, OnlyARegularFileIsRead) {
    // Each case below puts something else at the configuration path and reloads the configuration
    // with the same user and queue.
    const std::string folder = root_ + "/" + kKnownUser;
    const std::string path = folder + "/" + kQueue + ".cfg";
    mkdir(folder.c_str(), 0755);
    Arguments arguments(kKnownUser, "t");

    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    UserConfig fromFifo = loadUserConfig(arguments.get());
    // The FIFO is opened without blocking; the user still counts as local, but the configuration
    // holds no lines.
    EXPECT_TRUE(fromFifo.localUser);
    EXPECT_TRUE(fromFifo.lines.empty());
    unlink(path.c_str());

    ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
    EXPECT_TRUE(loadUserConfig(arguments.get()).lines.empty());
    unlink(path.c_str());

    // A link to a regular file is not followed either, so the key in the target file stays absent.
    const std::string target = root_ + "/elsewhere.cfg";
    std::ofstream(target) << "CustomWatermarkSet=linked\n";
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(lookupUserConfig(loadUserConfig(arguments.get()), "CustomWatermarkSet"), std::nullopt);
    unlink(path.c_str());

    // The file is one byte larger than kMaxUserConfigFileSize once its line end is counted, so the
    // key written after the padding is never read.
    std::ofstream(path) << std::string(kMaxUserConfigFileSize, '#') << "\nCustomWatermarkSet=big\n";
    EXPECT_TRUE(loadUserConfig(arguments.get()).lines.empty());

    // Writing the file again truncates it, so the same path now holds a small regular file, and
    // its key is read.
    std::ofstream(path) << "CustomWatermarkSet=plain\n";
    EXPECT_EQ(lookupUserConfig(loadUserConfig(arguments.get()), "CustomWatermarkSet"), "plain");
}

TEST_F(UserConfigFolder, LongConfiguredTextsAreCut) {
    // A configured text twice the field's size is cut to the field's size less one for the
    // terminator.
    writeConfig(kKnownUser, kQueue,
                "ReplaceJob=\nCustomWatermarkSet=" + std::string(kSettingTextSize * 2, 'w') + "\n");
    Arguments arguments(kKnownUser, "t");
    std::unique_ptr<JobSettings> settings = intake("", arguments);
    EXPECT_EQ(std::strlen(settings->watermarkCustomText), kSettingTextSize - 1);
    EXPECT_EQ(settings->covermodeCode, 0);
}

// The ranges the filter clamps colour values to are the ranges of numeric
// choices that the product PPDs offer for those options.
TEST(ColourOptionRanges, EqualTheChoicesOfTheProductPpds) {
    // VELMORA_BINARY_DIR must be defined when the test is built; the PPDs are read from its
    // ppd/models folder.
    const std::string folder = std::string(VELMORA_BINARY_DIR) + "/ppd/models/";
    std::map<std::string, std::pair<int, int>> offered;  // option -> lowest, highest
    int ppdCount = 0;
    for (const char* name : {"velmora-oc4500.ppd", "velmora-om4000.ppd"}) {
        std::ifstream ppd(folder + name);
        ASSERT_TRUE(ppd.is_open()) << name;
        ++ppdCount;
        std::string line;
        while (std::getline(ppd, line)) {
            // Choice lines: "*Option Choice/Text: code".
            if (line.size() < 2 || line[0] != '*' || line[1] == '%') continue;
            const std::size_t blank = line.find(' ');
            const std::size_t slash = line.find('/');
            if (blank == std::string::npos || slash == std::string::npos || slash < blank) continue;
            const std::string option = line.substr(1, blank - 1);
            if (colourOptionRange(option.c_str()) == nullptr) continue;
            const std::string choice = line.substr(blank + 1, slash - blank - 1);
            char* end = nullptr;
            // Each choice of a colour option must be a whole decimal number; any trailing text
            // fails the test instead of being skipped.
            const long value = std::strtol(choice.c_str(), &end, 10);
            ASSERT_TRUE(!choice.empty() && *end == '\0') << name << ": " << line;
            // The lowest and highest choice of each option are collected across both PPDs.
            auto found = offered.find(option);
            if (found == offered.end()) {
                offered[option] = {static_cast<int>(value), static_cast<int>(value)};
            } else {
                found->second.first = std::min(found->second.first, static_cast<int>(value));
                found->second.second = std::max(found->second.second, static_cast<int>(value));
            }
        }
    }
    EXPECT_EQ(ppdCount, 2);
    // Every entry in kColourOptionRanges must be offered by at least one PPD, and its bounds must
    // equal the collected lowest and highest choices.
    for (const ColourOptionRange& range : kColourOptionRanges) {
        SCOPED_TRACE(range.option);
        const auto found = offered.find(range.option);
        ASSERT_NE(found, offered.end()) << "no product PPD offers the option";
        EXPECT_EQ(found->second.first, range.lowest);
        EXPECT_EQ(found->second.second, range.highest);
    }
}

}  // namespace
