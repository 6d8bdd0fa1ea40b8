/*
 * Checks the filter driver at two levels: its parsers on lines built in memory, and whole jobs run
 * through runJob on files. The JobFolder fixture makes a tmp subfolder the TMPDIR and restores the
 * earlier value afterwards. An empty tmp folder after a job therefore shows that the spool and PPD
 * files lost their names on every exit path. OptionScan replays each document through the spooling
 * scan in several block sizes and requires the file scan's result each time.
 */
#include "filter_driver.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Each search restarts one byte after the last match, so overlapping matches count: "aa" occurs
// twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

Line lineOf(const std::string& bytes) {
    Line line;
    std::memcpy(line.data, bytes.data(), bytes.size());
    line.data[bytes.size()] = '\0';
    line.length = bytes.size();
    return line;
}

TEST(FilterDriverTest, CheckArguments) {
    struct Case {
        std::vector<const char*> argv;
        ArgumentCheck expected;
    };
    // A job runs only on exactly six arguments, even an empty option string. Five or seven
    // arguments are refused, and "--version" counts only when it is the sole argument.
    const Case cases[] = {
        {{"q", "--version"}, ArgumentCheck::kPrintVersion},
        {{"q", "--version", "x"}, ArgumentCheck::kRefuse},
        {{"q", "--help"}, ArgumentCheck::kRefuse},
        {{"q"}, ArgumentCheck::kRefuse},
        {{"q", "1", "u", "t", "1"}, ArgumentCheck::kRefuse},
        {{"q", "1", "u", "t", "1", ""}, ArgumentCheck::kRunJob},
        {{"q", "1", "u", "t", "1", "", "file.ps"}, ArgumentCheck::kRefuse},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = c.argv;
        int argc = static_cast<int>(argv.size());
        argv.push_back(nullptr);
        EXPECT_EQ(checkArguments(argc, argv.data()), c.expected) << argc;
    }
}

TEST(FilterDriverTest, ParseFeatureLine) {
    struct Case {
        std::string line;
        bool found;
        const char* name;
        const char* choice;
    };
    // A third word is dropped, doubled blanks are skipped, and CR separates words like a blank. A
    // NUL ends the name at "Du". The blank skip before the choice also stops at that NUL, so the
    // choice is empty and the line is not found.
    const Case cases[] = {
        {"%%BeginFeature: *Duplex DuplexTumble\n", true, "Duplex", "DuplexTumble"},
        {"%%BeginFeature: *InputSlot Tray2\r\n", true, "InputSlot", "Tray2"},
        {"%%BeginFeature: *ZmManagment Custom extra\n", true, "ZmManagment", "Custom"},
        {"%%BeginFeature: *PageSize  A4\n", true, "PageSize", "A4"},
        {"%%BeginFeature: *Duplex\n", false, "Duplex", ""},
        {"%%BeginFeature: Duplex None\n", false, "", ""},
        {std::string("%%BeginFeature: *Du\0plex None\n", 30), false, "Du", ""},
    };
    for (const Case& c : cases) {
        FeatureChoice feature;
        EXPECT_EQ(parseFeatureLine(lineOf(c.line), feature), c.found) << c.line;
        EXPECT_STREQ(feature.name, c.name) << c.line;
        EXPECT_STREQ(feature.choice, c.choice) << c.line;
    }

    // Both 400-character words are cut to kFeatureWordMaxLength, one less than each array so the
    // terminator fits. A cut word still counts as found.
    std::string longName(400, 'n');
    FeatureChoice feature;
    ASSERT_TRUE(parseFeatureLine(lineOf("%%BeginFeature: *" + longName + " " + longName + "\n"), feature));
    EXPECT_EQ(std::string(feature.name), longName.substr(0, kFeatureWordMaxLength));
    EXPECT_EQ(std::string(feature.choice), longName.substr(0, kFeatureWordMaxLength));
}

TEST(FilterDriverTest, ParsePagesCount) {
    struct Case {
        const char* line;
        int expected;
    };
    // Digits are read from offset 9, just after "%%Pages: ", five at most, so "123456" gives
    // 12345. In "%%Pages:3\n" offset 9 holds the line end, so the count is 0; "(atend)" and a line
    // too short to reach offset 9 also give 0.
    const Case cases[] = {
        {"%%Pages: 3\n", 3},       {"%%Pages: 123456\n", 12345}, {"%%Pages: (atend)\n", 0},
        {"%%Pages: 0012\n", 12},   {"%%Pages:3\n", 0},           {"%%Pages: 7 1\n", 7},
        {"%%Pages: \n", 0},        {"%%Pages:", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parsePagesCount(lineOf(c.line)), c.expected) << c.line;
    }
}

TEST(FilterDriverTest, SheetsDue) {
    JobSettings settings;
    EXPECT_FALSE(sheetsDue(settings));
    settings.pageinsertCode = 0;
    EXPECT_TRUE(sheetsDue(settings));
    // Page insert goes back to -1 so that each of the following checks turns on a single code.
    settings.pageinsertCode = -1;
    settings.covermodeCode = 1;
    EXPECT_TRUE(sheetsDue(settings));
    settings.covermodeCode = -3;
    EXPECT_FALSE(sheetsDue(settings));
    settings.transparencyinterleavingCode = 2;
    EXPECT_TRUE(sheetsDue(settings));
}

// Files for one job in a private folder that also serves as TMPDIR, so that
// every temporary file of the job shows up there.
class JobFolder : public ::testing::Test {
protected:
    // TMPDIR points at an empty tmp folder, so the job's temporary files are made where tmpEntries
    // counts them. Whether TMPDIR was set before is kept, so TearDown can restore or unset it.
    void SetUp() override {
        folder_ = makeScratchFolder("orbfilter-driver");
        ASSERT_FALSE(folder_.empty());
        tmp_ = folder_ + "/tmp";
        ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0);
        const char* previous = std::getenv("TMPDIR");
        previousTmp_ = previous != nullptr ? previous : "";
        hadTmp_ = previous != nullptr;
        setenv("TMPDIR", tmp_.c_str(), 1);
    }
    void TearDown() override {
        if (hadTmp_) {
            setenv("TMPDIR", previousTmp_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        removeScratchFolder(folder_);
    }

    // Runs a job on the document with the option string; returns its status.
    int run(const std::string& document, const char* optionText = "") {
        // Each run rewrites in.ps and truncates out.prn, so one test may run several jobs. runJob
        // closes the output itself, so only the input is closed here.
        std::string inPath = folder_ + "/in.ps";
        writeFile(inPath, document);
        cups_file_t* input = cupsFileOpen(inPath.c_str(), "r");
        cups_file_t* output = cupsFileOpen(outPath().c_str(), "w");
        EXPECT_NE(input, nullptr);
        EXPECT_NE(output, nullptr);
        const char* argv[] = {"orbfilter-test-queue", "7", "velmora-no-such-user", "Title", "1",
                              optionText, nullptr};
        int status = runJob(argv, input, output);
        cupsFileClose(input);
        return status;
    }

    std::string outPath() const { return folder_ + "/out.prn"; }
    std::string output() const { return readFile(outPath()); }

    int tmpEntries() const {
        int count = 0;
        if (DIR* dir = opendir(tmp_.c_str())) {
            while (dirent* entry = readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                    ++count;
                }
            }
            closedir(dir);
        }
        return count;
    }

    std::string folder_;
    std::string tmp_;
    std::string previousTmp_;
    bool hadTmp_ = false;
};

// Writes the document to a spool-like file and runs the option scan on it.
struct ScanResult {
    int pageCount;
    std::vector<std::pair<std::string, std::string>> options;
};

class OptionScan : public JobFolder {
protected:
    // Each replay starts from options parsed afresh and a new DocumentOptionScan. Blocks of 1 and
    // 7 cut lines and keywords across calls, so a line must be complete before it is looked into.
    ScanResult scan(const std::string& document, const char* optionText) {
        std::string path = folder_ + "/spool";
        writeFile(path, document);
        cups_file_t* spool = cupsFileOpen(path.c_str(), "r");
        cups_option_t* options = nullptr;
        int count = cupsParseOptions(optionText, 0, &options);
        ScanResult result;
        result.pageCount = scanDocumentOptions(spool, count, options);
        for (int i = 0; i < count; ++i) {
            result.options.emplace_back(options[i].name, options[i].value);
        }
        cupsFreeOptions(count, options);
        cupsFileClose(spool);
        // The job's own scan, made while it is spooled, finds the same
        // whatever the size of the blocks it is read in.
        for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{4096},
                                  kBlockReaderSize}) {
            cups_option_t* pushed = nullptr;
            int pushedCount = cupsParseOptions(optionText, 0, &pushed);
            auto spooling = std::make_unique<DocumentOptionScan>();
            for (std::size_t at = 0; at < document.size(); at += block) {
                scanOptionBytes(*spooling, document.data() + at,
                                std::min(block, document.size() - at), pushedCount, pushed);
            }
            // The reader is marked ended here, so a line still held when the input stops is
            // scanned too.
            finishOptionScan(*spooling, pushedCount, pushed);
            EXPECT_EQ(spooling->pageCount, result.pageCount) << "blocks of " << block;
            std::vector<std::pair<std::string, std::string>> found;
            for (int i = 0; i < pushedCount; ++i) {
                found.emplace_back(pushed[i].name, pushed[i].value);
            }
            EXPECT_EQ(found, result.options) << "blocks of " << block;
            cupsFreeOptions(pushedCount, pushed);
        }
        return result;
    }
};

std::string valueOf(const ScanResult& result, const std::string& name) {
    for (const auto& option : result.options) {
        if (option.first == name) {
            return option.second;
        }
    }
    return "<absent>";
}

TEST_F(OptionScan, FeaturesAddedUnlessGiven) {
    // Only lines after the exact "%%BeginSetup\n" and up to "%%EOF\n" are looked into, so the
    // header's InputSlot and everything after the end are ignored. The given Duplex stays, and the
    // first MediaType beats Thick. A feature without a choice adds nothing. The trailer's
    // "%%Pages: 123456", the last one seen, gives 12345.
    const std::string document =
        "%!PS-Adobe-3.0\n"
        "%%Pages: 9\n"
        "%%BeginFeature: *InputSlot Tray9\n"  // header: not examined
        "%%EndComments\n"
        "%%BeginSetup\n"
        "%%BeginFeature: *Duplex DuplexTumble\n"
        "%%EndFeature\n"
        "%%BeginFeature: *MediaType Plain\r\n"
        "%%BeginFeature: *MediaType Thick\n"  // the first choice stays
        "%%BeginFeature: *NoChoice\n"
        "%%EndSetup\n"
        "%%Page: 1 1\n"
        "%%Trailer\n"
        "%%Pages: 123456\n"
        "%%EOF\n"
        "%%BeginFeature: *CvrM After\n"  // after the end of the document
        "%%Pages: 4\n";
    ScanResult given = scan(document, "Duplex=None");
    EXPECT_EQ(valueOf(given, "Duplex"), "None");
    EXPECT_EQ(valueOf(given, "MediaType"), "Plain");
    EXPECT_EQ(valueOf(given, "InputSlot"), "<absent>");
    EXPECT_EQ(valueOf(given, "NoChoice"), "<absent>");
    EXPECT_EQ(valueOf(given, "CvrM"), "<absent>");
    EXPECT_EQ(given.pageCount, 12345);

    ScanResult added = scan(document, "");
    EXPECT_EQ(valueOf(added, "Duplex"), "DuplexTumble");
}

TEST_F(OptionScan, NothingWithoutExactSetupLine) {
    struct Case {
        const char* document;
        int pageCount;
    };
    // Until the exact "%%BeginSetup\n" is read nothing else is checked, "%%EOF\n" included, so a
    // trailing blank or CR keeps every later line out. The last case has no "%%EOF\n", so the scan
    // runs to the end and keeps the last count, 3.
    const Case cases[] = {
        {"%%EOF\n", 0},
        {"%%Pages: 5\n%%EndComments\n%%Page: 1 1\n%%EOF\n", 0},
        {"%%BeginSetup \n%%BeginFeature: *Duplex DuplexTumble\n%%Pages: 2\n", 0},
        {"%%BeginSetup\r\n%%BeginFeature: *Duplex DuplexTumble\n%%Pages: 2\n", 0},
        {"%%BeginSetup\n%%Pages: 2\n%%Pages: 3\n", 3},  // no "%%EOF": to the end of the file
    };
    for (const Case& c : cases) {
        ScanResult result = scan(c.document, "");
        EXPECT_EQ(result.pageCount, c.pageCount) << c.document;
        if (std::strstr(c.document, "\n%%BeginSetup\n") == nullptr &&
            std::strncmp(c.document, "%%BeginSetup\n", 13) != 0) {
            EXPECT_TRUE(result.options.empty()) << c.document;
        }
    }
}

const std::string kHead =
    "%!PS-Adobe-3.0\n"
    "%%Title: Report\n"
    "%%Pages: (atend)\n"
    "%%EndComments\n"
    "%%BeginProlog\n"
    "/x 1 def\n"
    "%%EndProlog\n"
    "%%BeginSetup\n"
    "%%BeginFeature: *Duplex None\n"
    "statusdict begin false setduplexmode end\n"
    "%%EndFeature\n"
    "%%EndSetup\n";

// Page 1 holds 3000 bytes cycling through all 256 byte values, then a 20000-byte line. The body
// ends with page 2, the trailer, "%%Pages: 2" and "%%EOF".
std::string bodyWithBinary() {
    std::string body = "%%Page: 1 1\nbeginbinary\n";
    for (int i = 0; i < 3000; ++i) {
        body += static_cast<char>(i % 256);
    }
    body += std::string(20000, 'L') + "\n";  // longer than the line buffer
    body += "\n%%Page: 2 2\nshowpage\n%%Trailer\n%%Pages: 2\n%%EOF\n";
    return body;
}

TEST_F(JobFolder, TailPassesUnchangedAndFilesAreRemoved) {
    // Without sheet options the body must follow the single "%%EndSetup" byte for byte, binary
    // bytes and long line included.
    const std::string body = bodyWithBinary();
    ASSERT_EQ(run(kHead + body), 0);
    std::string out = output();
    EXPECT_TRUE(endsWith(out, "%%EndSetup\n" + body));
    EXPECT_EQ(countOf(out, "%%EndSetup"), 1u);
    EXPECT_EQ(tmpEntries(), 0);
}

TEST_F(JobFolder, TailThroughPageScannerWhenSheetsAreDue) {
    const std::string body = bodyWithBinary();
    // Both cover-mode options make sheets due, so the body goes through the page stream. Only its
    // first 20 bytes, page 1's comment and the start of its data, are looked for unchanged.
    ASSERT_EQ(run(kHead + body, "ZmCoverModeValue=1 ZmCovermodeRadioButtonState=1"), 0);
    std::string out = output();
    EXPECT_NE(out.find(body.substr(0, 20)), std::string::npos);
    // Sheets go before page comments and the trailer comment, never after it.
    EXPECT_TRUE(endsWith(out, "%%Pages: 2\n%%EOF\n"));
    EXPECT_EQ(tmpEntries(), 0);
}

// Whatever follows the document's "%%EOF" line (more than the scan's block
// buffer holds) is spooled and written like the rest.
TEST_F(JobFolder, LongTextAfterTheEndOfTheDocument) {
    std::string after;
    // The text after "%%EOF\n" runs over three scan blocks. The spooling loop must keep writing it
    // after the scan has finished, and the tail must copy it.
    while (after.size() < 3 * kBlockReaderSize) {
        after += "%%Pages: 7 trailing text after the end of the document\n";
    }
    const std::string body = "%%Page: 1 1\nshowpage\n%%Trailer\n%%EOF\n" + after;
    ASSERT_EQ(run(kHead + body), 0);
    EXPECT_TRUE(endsWith(output(), "%%EndSetup\n" + body));
    EXPECT_EQ(tmpEntries(), 0);
}

TEST_F(JobFolder, OneLineInputIsWrittenOnce) {
    ASSERT_EQ(run("%%EOF\n"), 0);
    std::string out = output();
    EXPECT_TRUE(endsWith(out, "%%EOF\n"));
    EXPECT_EQ(countOf(out, "%%EOF"), 1u);
    EXPECT_EQ(tmpEntries(), 0);
}

TEST_F(JobFolder, DocumentEndingInsideAStage) {
    const std::string cases[] = {
        "%!PS-Adobe-3.0\n%%Creator: x\n",
        "%!PS-Adobe-3.0\n%%EndComments\nbody\n",
        "%!PS-Adobe-3.0\n%%EndComments\n%%BeginProlog\nprolog\n",
        "%!PS-Adobe-3.0\n%%EndComments\n%%BeginProlog\n%%EndProlog\nbetween\n",
        "%!PS-Adobe-3.0\n%%EndComments\n%%BeginProlog\n%%EndProlog\n%%BeginSetup\nsetup\n",
        "",
    };
    for (const std::string& document : cases) {
        ASSERT_EQ(run(document, "ZmCoverModeValue=1"), 0) << document;
        std::string out = output();
        // rfind from size minus 2 skips the final newline and finds the one before the last line.
        // For the empty document size minus 2 wraps, rfind finds nothing, and npos + 1 wraps to 0.
        // That gives an empty last line, which is never checked.
        std::string lastLine = document.substr(document.rfind('\n', document.size() - 2) + 1);
        if (!document.empty()) {
            EXPECT_TRUE(endsWith(out, lastLine)) << document;
        }
        EXPECT_EQ(tmpEntries(), 0);
    }
}

TEST_F(JobFolder, SpoolFileThatCannotBeCreatedFails) {
    // A TMPDIR that is a plain file: no temporary file can be made in it.
    std::string notAFolder = folder_ + "/plain";
    // With TMPDIR a plain file, neither the PPD file nor the spool file can be made. The PPD
    // failure is passed over, but the spool failure ends the job with 1 before any output.
    // TearDown still restores TMPDIR.
    writeFile(notAFolder, "x");
    setenv("TMPDIR", notAFolder.c_str(), 1);
    testing::internal::CaptureStderr();
    int status = run(kHead);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    // rfind from position 0 can match only at the start, so the captured text must begin with
    // "ERROR: ".
    EXPECT_EQ(errors.rfind("ERROR: ", 0), 0u) << errors;
    EXPECT_EQ(output(), "");
}

TEST_F(JobFolder, OutputWriteErrorFails) {
    std::string inPath = folder_ + "/in.ps";
    writeFile(inPath, kHead + bodyWithBinary());
    cups_file_t* input = cupsFileOpen(inPath.c_str(), "r");
    // /dev/full opens for writing but fails every write, so the failure shows at the flush in
    // releaseJob at the latest. Whichever step meets it, exactly one write-error line is reported
    // and the files are removed.
    cups_file_t* output = cupsFileOpen("/dev/full", "w");
    ASSERT_NE(output, nullptr);
    const char* argv[] = {"orbfilter-test-queue", "7", "velmora-no-such-user", "Title", "1", "", nullptr};
    testing::internal::CaptureStderr();
    int status = runJob(argv, input, output);
    std::string errors = testing::internal::GetCapturedStderr();
    cupsFileClose(input);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors, "ERROR: Unable to write the job to standard output\n");
    EXPECT_EQ(tmpEntries(), 0);
}

TEST_F(JobFolder, NoSheetTextAfterTheJobsLastByte) {
    // Covers asked for, but the document ends inside or right after its
    // setup section: nothing follows the document's last byte.
    const std::string cases[] = {
        "%!PS-Adobe-3.0\n%%EndComments\n%%BeginProlog\n%%EndProlog\n%%BeginSetup\nsetup\n",
        kHead,
    };
    for (const std::string& document : cases) {
        ASSERT_EQ(run(document, "ZmCoverModeValue=1"), 0) << document;
        std::string out = output();
        // With no page comment no cover start text ("currentpagedevice") is written. The last 12
        // bytes, "\n%%EndSetup\n" for kHead, must still end the output.
        EXPECT_TRUE(endsWith(out, document.substr(document.size() - 12))) << document;
        EXPECT_EQ(countOf(out, "currentpagedevice"), 0u) << document;
    }
    // With a page the cover is selected.
    ASSERT_EQ(run(kHead + "%%Page: 1 1\n", "ZmCoverModeValue=1"), 0);
    EXPECT_EQ(countOf(output(), "currentpagedevice"), 1u);
}

TEST_F(JobFolder, TailReportsReadErrors) {
    // A spool file that cannot be read (a folder) fails the tail, with the
    // page stream and without it.
    for (int covers : {1, 0}) {
        JobSettings settings;
        settings.jobTicket = std::make_unique<JobTicket>();
        settings.covermodeCode = covers;
        // Covers 1 takes runTail's page-stream branch and 0 its plain copy, so both branches meet
        // the read error.
        OutputPass pass;
        pass.settings = &settings;
        // A folder opens read-only, but reading it fails with EISDIR. runTail must report this as
        // kReadFailed rather than take it for the end of the spool.
        pass.spool = cupsFileOpenFd(open(folder_.c_str(), O_RDONLY), "r");
        std::string outPath = folder_ + "/tail-out";
        pass.output = cupsFileOpen(outPath.c_str(), "w");
        EXPECT_EQ(runTail(pass), StreamOutcome::kReadFailed) << covers;
        cupsFileClose(pass.spool);
        cupsFileClose(pass.output);
    }
}

TEST_F(JobFolder, PageStreamBeginsWithTheHeldPageLine) {
    // The setup stage read page 1's comment ahead: the page stream's first
    // chunk begins with it, and the cover start text goes before it.
    const std::string rest = "x\n%%Page: 2 2\ny\n%%Trailer\n";
    std::string spoolPath = folder_ + "/held-spool";
    writeFile(spoolPath, rest);
    JobSettings settings;
    settings.jobTicket = std::make_unique<JobTicket>();
    settings.jobTicket->pageCount = 2;
    settings.covermodeCode = 1;
    settings.cvmediaStr = " ";
    OutputPass pass;
    pass.settings = &settings;
    pass.pendingPageLineHeld = true;
    pass.pendingPageLine = lineOf("%%Page: 1 1\n");
    pass.spool = cupsFileOpen(spoolPath.c_str(), "r");
    std::string outPath = folder_ + "/held-out";
    pass.output = cupsFileOpen(outPath.c_str(), "w");
    EXPECT_EQ(runTail(pass), StreamOutcome::kCompleted);
    cupsFileClose(pass.spool);
    cupsFileClose(pass.output);
    // Cover start text comes first, then the held line directly followed by the spool's "x". The
    // page stream's text comes before page 2's comment, and the rest of the spool follows
    // unchanged.
    EXPECT_EQ(readFile(outPath), "\nsave\ncurrentpagedevice\n\n%%Page: 1 1\nx\nsetpagedevice\n\n \n"
                                 "\n%%Page: 2 2\ny\n%%Trailer\n");
    // runTail clears the flag, so no later step writes the held line a second time.
    EXPECT_FALSE(pass.pendingPageLineHeld);
}

}  // namespace
