/*
 * Tests for the prolog stages, each run over real files in a per-test scratch folder. The
 * fixture's run() writes the input to a spool file and reads its first line into pass.current,
 * because every stage is entered with its line already read. It then calls the stages in the order
 * given and stops at the first outcome other than kEndLine. Once both files are closed, it gathers
 * the output text, the line left unwritten, and the pass and job flags into a StagesRun. Most
 * tests compare the whole output against an expected string built from the constants below.
 */
#include "prolog.h"
#include "scratch_folder.h"

#include "macro_resource.h"
#include "watermark_procedures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kHook = kGlobalShowpageHook;
// The first line begins with the prefix readStageLine looks for, so reading it sets
// espShowpageDefined. The second line is ordinary prolog text that is passed on.
const std::string kEspLines = "userdict/ESPshowpage/showpage load put\nuserdict/showpage{}put\n";
// Literal copies of the rewrite and hook lines from prolog.cpp, so any change to those texts makes
// the comparisons fail.
const std::string kBrightnessEp = "/ep{pgsave restore ZPDLBASE begin SHOWPAGE end}def\n";
const std::string kQuarkHook =
    "/QXEndPage{bu WMTRANSPARENT {DrawWatermark}{DrawOverlay}ifelse}def\n";
const std::string kMakerHook = "pm restore WMTRANSPARENT {DrawWatermark}{DrawOverlay}ifelse\n";
const std::string kAgmHook =
    "//Adobe_AGM_Core/AGMCORE_save get restore save WMTRANSPARENT {DrawWatermark}{DrawOverlay}"
    "ifelse restore\n";
// A page end that rule 1 would rewrite, used where a rule must pass a line
// on without examining it.
const std::string kEp = "/ep{pgsave restore showpage}def\n";
// Put after "%%EndProlog" so the between stage has a line to stop at. Each run expects to find it
// left in current, unwritten.
const std::string kSetup = "%%BeginSetup\n";

// The job's settings as a case wants them.
struct Job {
    bool watermark = true;
    bool creatorSeen = true;
    int colorMode = 0;
    int brightness = 0;
    int contrast = 0;
};

// A snapshot taken after the stages have run and both files are closed.
struct StagesRun {
    std::string output;
    std::vector<StageOutcome> outcomes;
    std::string current;  // the line the last stage left unwritten
    bool hookInstalled = false;
    bool espShowpageDefined = false;
    int pdfFlag = 0;
    int pageCount = 0;
};

// Each test gets its own scratch folder. TearDown asserts that it is removed, so a leftover folder
// fails the test.
class PrologTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = makeScratchFolder("orbfilter-prolog");
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { ASSERT_TRUE(removeScratchFolder(folder_)); }

    // Runs the given stages in order, as the driver does, over input whose
    // first line is the line the first stage is entered with.
    StagesRun run(const Job& job, const std::string& input, const std::vector<OutputStage>& stages,
                  int pageCount = 0, int pdfFlag = 0) {
        StagesRun result;
        const std::string spoolPath = folder_ + "/spool";
        const std::string outputPath = folder_ + "/output";
        // The temporary stream is destroyed at the end of this statement, so the spool is flushed
        // and closed before cupsFileOpen reads it.
        std::ofstream(spoolPath, std::ios::binary) << input;
        auto settings = std::make_unique<JobSettings>();
        // runPrePrologStage writes the page count through jobTicket, so the ticket must exist.
        settings->jobTicket = std::make_unique<JobTicket>();
        // The preset count shows whether a "/Pages" line replaced it; the page-count test uses 4.
        settings->jobTicket->pageCount = pageCount;
        // A preset pdfFlag lets a case check that runPrologStage resets it to 0 before applying
        // its rules.
        settings->pdfFlag = pdfFlag;
        // watermarkOn compares the code with "On" exactly, so "Off" turns the watermark off.
        copyText(settings->watermarkCode, job.watermark ? "On" : "Off");
        settings->colorMode = job.colorMode;
        settings->brightnessMonoValue = job.brightness;
        settings->contrastMonoValue = job.contrast;
        auto pass = std::make_unique<OutputPass>();
        pass->settings = settings.get();
        pass->creatorSeen = job.creatorSeen;
        pass->spool = cupsFileOpen(spoolPath.c_str(), "r");
        pass->output = cupsFileOpen(outputPath.c_str(), "w");
        EXPECT_NE(pass->spool, nullptr);
        EXPECT_NE(pass->output, nullptr);
        // Returning the empty result makes the later expectations fail instead of passing a null
        // file to a stage.
        if (pass->spool == nullptr || pass->output == nullptr) return result;
        EXPECT_TRUE(readLine(pass->spool, pass->current));
        for (OutputStage stage : stages) {
            result.outcomes.push_back(stage(*pass));
            // outcomes holds one entry per stage that ran. A document that ends inside the prolog
            // gives just {kEndOfInput}, and the between stage never runs.
            if (result.outcomes.back() != StageOutcome::kEndLine) break;
        }
        // Closing the output before reading it back makes sure buffered writes have reached the
        // file.
        cupsFileClose(pass->spool);
        cupsFileClose(pass->output);
        std::ifstream file(outputPath, std::ios::binary);
        result.output.assign(std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>());
        result.current.assign(pass->current.data, pass->current.length);
        result.hookInstalled = pass->hookInstalled;
        result.espShowpageDefined = pass->espShowpageDefined;
        result.pdfFlag = settings->pdfFlag;
        result.pageCount = settings->jobTicket->pageCount;
        return result;
    }
    // The prolog and between stages, from "%%BeginProlog" to "%%BeginSetup".
    StagesRun prolog(const Job& job, const std::string& input, int pdfFlag = 0) {
        // Runs from "%%BeginProlog" through the between stage. The input must include
        // "%%BeginSetup" for the second stage to return kEndLine.
        return run(job, input, {runPrologStage, runBetweenStage}, 0, pdfFlag);
    }

    std::string folder_;
};

// Each rule of the prolog table on small prologs shaped like each producer's
// page end, and each place where a rule used to read past "%%EndProlog".
TEST_F(PrologTest, PrologRules) {
    struct Case {
        const char* name;
        Job job;
        std::string input;     // from "%%BeginProlog" to "%%EndProlog", without "%%BeginSetup"
        std::string expected;  // the same stretch of output
        bool hookInstalled;
        int pdfFlag;
    };
    // brightOn adds brightness 5 in colour mode 0, so rule 1 also rewrites any "/ep" line the
    // rules examine.
    const Job on;
    const Job brightOn{true, true, 0, 5, 0};
    // With the watermark on, the resource line is the first prolog line and passes without the
    // rules. The page ends under test therefore start on the second line.
    const std::string begin = "%%BeginProlog\n%%BeginResource: procset producer\n";
    const std::string end = "%%EndResource\n%%EndProlog\n";
    // The global hook sits just before "%%EndProlog" because runBetweenStage writes it when no
    // rule installed one.
    const std::string hookEnd = "%%EndResource\n" + kHook + "%%EndProlog\n";
    // In the "/endp without pm restore" case, the third line does not begin "pm restore" and is
    // copied as is. The first kEp then passes unexamined and stays unchanged, the second kEp is
    // examined and rewritten, and with no hook installed the global one comes last.
    const std::vector<Case> cases = {
        {"QXEndPage: replaced, the next line passed on, no global hook", brightOn,
         begin + "/QXEndPage{pgsave restore showpage}def\n" + kEp + "/pgrs{x}def\n" + end,
         begin + kQuarkHook + kEp + "/pgrs{x}def\n" + end, true, 0},
        {"/endp with pm restore: the third line is the hook, the fourth passed on", brightOn,
         begin + "/endp{\npgsave\npm restore showpage}def\n" + kEp + "/x 1 def\n" + end,
         begin + "/endp{\npgsave\n" + kMakerHook + kEp + "/x 1 def\n" + end, true, 1},
        {"/endp without pm restore: copied, global hook at the end", brightOn,
         begin + "/endp{\npgsave\nrestore showpage}def\n" + kEp + kEp + end,
         begin + "/endp{\npgsave\nrestore showpage}def\n" + kEp + kBrightnessEp + hookEnd, true, 0},
        {"/pgrs: the next line becomes the hook, the one after passed on", brightOn,
         begin + "/pgrs{\nAGMCORE_save restore\n" + kEp + "}def\n" + end,
         begin + "/pgrs{\n" + kAgmHook + kEp + "}def\n" + end, true, 1},
        {"no known page end: the global hook at the end", on, begin + "/pg{showpage}def\n" + end,
         begin + "/pg{showpage}def\n" + hookEnd, true, 0},
        {"ESPshowpage first, no %%Creator: the hook goes first", Job{true, false},
         "%%BeginProlog\n" + kEspLines + "/vt{}def\n%%EndProlog\n",
         "%%BeginProlog\n" + kHook + kEspLines + "/vt{}def\n%%EndProlog\n", true, 0},
        {"ESPshowpage first, with %%Creator: the hook at the end", on,
         "%%BeginProlog\n" + kEspLines + "/vt{}def\n%%EndProlog\n",
         "%%BeginProlog\n" + kEspLines + "/vt{}def\n" + kHook + "%%EndProlog\n", true, 0},
        {"ESPshowpage not first, no %%Creator: the hook at the end", Job{true, false},
         "%%BeginProlog\n/a 1 def\n" + kEspLines + "%%EndProlog\n",
         "%%BeginProlog\n/a 1 def\n" + kEspLines + kHook + "%%EndProlog\n", true, 0},
        {"the first prolog line passes without the rules", brightOn,
         "%%BeginProlog\n/QXEndPage{x}def\n" + kEp + "%%EndProlog\n",
         "%%BeginProlog\n/QXEndPage{x}def\n" + kBrightnessEp + kHook + "%%EndProlog\n", true, 0},
        {"an empty prolog gets the global hook", on, "%%BeginProlog\n%%EndProlog\n",
         "%%BeginProlog\n" + kHook + "%%EndProlog\n", true, 0},
        {"watermark off: only rule 1", Job{false, false, 0, 0, -3},
         begin + kEspLines + "/QXEndPage{x}def\n" + kEp + "/endp{\na\npm restore\n/pgrs\n" + end,
         begin + kEspLines + "/QXEndPage{x}def\n" + kBrightnessEp +
             "/endp{\na\npm restore\n/pgrs\n" + end,
         false, 0},
        // A rule that reads on stops at "%%EndProlog"; its flags are set only
        // when its hook line was written.
        {"QXEndPage right before %%EndProlog", on, begin + "/QXEndPage{x}def\n%%EndProlog\n",
         begin + kQuarkHook + "%%EndProlog\n", true, 0},
        {"/endp right before %%EndProlog", on, begin + "/endp{\n%%EndProlog\n",
         begin + "/endp{\n" + kHook + "%%EndProlog\n", true, 0},
        {"/endp and one line before %%EndProlog", on, begin + "/endp{\nx\n%%EndProlog\n",
         begin + "/endp{\nx\n" + kHook + "%%EndProlog\n", true, 0},
        {"/endp and pm restore right before %%EndProlog", on,
         begin + "/endp{\nx\npm restore\n%%EndProlog\n",
         begin + "/endp{\nx\n" + kMakerHook + "%%EndProlog\n", true, 1},
        {"/pgrs right before %%EndProlog", on, begin + "/pgrs{\n%%EndProlog\n",
         begin + "/pgrs{\n" + kHook + "%%EndProlog\n", true, 0},
        {"/pgrs and its hook line right before %%EndProlog", on, begin + "/pgrs{\nx\n%%EndProlog\n",
         begin + "/pgrs{\n" + kAgmHook + "%%EndProlog\n", true, 1},
        {"first hook wins: a later page end is copied", on,
         begin + "/pgrs{\nx\ny\n/QXEndPage{x}def\n/endp\na\npm restore\n" + end,
         begin + "/pgrs{\n" + kAgmHook + "y\n/QXEndPage{x}def\n/endp\na\npm restore\n" + end, true,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // kSetup is appended so both stages end on a line, which is what the outcome and current
        // checks expect.
        StagesRun r = prolog(c.job, c.input + kSetup);
        EXPECT_EQ(r.output, c.expected);
        EXPECT_EQ(r.outcomes,
                  (std::vector<StageOutcome>{StageOutcome::kEndLine, StageOutcome::kEndLine}));
        EXPECT_EQ(r.current, kSetup);
        EXPECT_EQ(r.hookInstalled, c.hookInstalled);
        EXPECT_EQ(r.pdfFlag, c.pdfFlag);
    }
}

// Rule 1 takes only a whole one-line definition of "/ep" itself.
TEST_F(PrologTest, PageEndDefinitions) {
    struct Case {
        std::string line;
        bool rewritten;
    };
    // In "(}) show", the string skip hides the brace inside the parentheses. In "(\\)})", the
    // escaped parenthesis keeps the string open until the next one. A "%" ends the scan, so "/ep{
    // % }" never closes. "/ep}{def" fails because the byte after the name is not a brace.
    const std::vector<Case> cases = {
        {"/ep{pgsave restore showpage}def\n", true},
        {"/ep {pgsave restore showpage} bind def\n", true},
        {"/ep\t{ {a} if showpage }def\n", true},
        {"/ep { (}) show showpage } def % done }\n", true},
        {"/ep{ (\\)}) show }def\n", true},
        {"/epsilon{0.001}def\n", false},
        {"/eps_begin {save} def\n", false},
        {"/ep\n", false},
        {"/ep 1 def\n", false},
        {"/ep{pgsave restore\n", false},
        {"/ep{ % }\n", false},
        {"/ep{ (}\n", false},
        {"/ep{ {a} if showpage\n", false},
        {"/ep{ (}) show\n", false},
        {"/ep}{def\n", false},
        {"/EP{showpage}def\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(isPageEndDefinition(c.line.data(), c.line.size()), c.rewritten);
        // With the watermark off and contrast 7, only rule 1 acts, so the output shows the line
        // either rewritten or copied.
        StagesRun r = prolog(Job{false, true, 0, 0, 7},
                             "%%BeginProlog\n" + c.line + "%%EndProlog\n" + kSetup);
        EXPECT_EQ(r.output,
                  "%%BeginProlog\n" + (c.rewritten ? kBrightnessEp : c.line) + "%%EndProlog\n");
    }
    // A NUL byte is a byte like any other.
    const std::string withNul("/ep\0{showpage}def\n", 18);
    // The byte after "/ep" is NUL, neither a blank nor "{", so the line is not a definition. The
    // string is built with an explicit size because a plain literal would stop at that NUL.
    EXPECT_FALSE(isPageEndDefinition(withNul.data(), withNul.size()));
}

// Rule 1 rewrites only with colour mode 0 and a brightness or contrast.
TEST_F(PrologTest, PageEndRewriteNeedsMonochromeAdjustment) {
    struct Case {
        Job job;
        bool rewritten;
    };
    // Contrast -1 counts because the rewrite only tests for non-zero. Colour mode 1 never
    // rewrites, whatever the adjustments are.
    const std::vector<Case> cases = {
        {Job{false, true, 0, 0, 0}, false}, {Job{false, true, 0, 1, 0}, true},
        {Job{false, true, 0, 0, -1}, true}, {Job{false, true, 1, 5, 5}, false},
        {Job{true, true, 0, 5, 0}, true},
    };
    for (const Case& c : cases) {
        // The "/a{}def" line takes the first-line slot, so kEp reaches the rules even when the
        // watermark is on.
        StagesRun r = prolog(c.job, "%%BeginProlog\n/a{}def\n" + kEp + "%%EndProlog\n" + kSetup);
        EXPECT_EQ(r.output.find(c.rewritten ? kBrightnessEp : kEp) != std::string::npos, true);
        EXPECT_EQ(r.output.find(c.rewritten ? kEp : kBrightnessEp), std::string::npos);
    }
}

// The preset pdfFlag of 1 would make applyPrologRule copy "/endp" unchanged. The maker hook
// appears only because runPrologStage first resets the flag to 0. The second run shows that the
// reset holds when no rule sets the flag.
TEST_F(PrologTest, PdfFlagStartsAtZero) {
    StagesRun r =
        prolog(Job{}, "%%BeginProlog\n/a{}def\n/endp\nx\npm restore\n%%EndProlog\n" + kSetup, 1);
    EXPECT_EQ(r.pdfFlag, 1);
    EXPECT_NE(r.output.find(kMakerHook), std::string::npos);
    r = prolog(Job{}, "%%BeginProlog\n/a{}def\n%%EndProlog\n" + kSetup, 1);
    EXPECT_EQ(r.pdfFlag, 0);
}

// With no "%%EndProlog", the prolog stage ends with kEndOfInput and the between stage never runs.
// No global hook is written, but lines a rule already wrote stay in the output. The QXEndPage
// hook, for example, is written before the rule reads on.
TEST_F(PrologTest, DocumentEndingInsideTheProlog) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"%%BeginProlog\n", "%%BeginProlog\n"},
        {"%%BeginProlog\n/a{}def\n", "%%BeginProlog\n/a{}def\n"},
        {"%%BeginProlog\n/a{}def\n/QXEndPage{}def\n", "%%BeginProlog\n/a{}def\n" + kQuarkHook},
        {"%%BeginProlog\n/a{}def\n/endp\nx\n", "%%BeginProlog\n/a{}def\n/endp\nx\n"},
        {"%%BeginProlog\n/a{}def\n/pgrs\n", "%%BeginProlog\n/a{}def\n/pgrs\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        StagesRun r = prolog(Job{}, c.input);
        EXPECT_EQ(r.outcomes, std::vector<StageOutcome>{StageOutcome::kEndOfInput});
        EXPECT_EQ(r.output, c.expected);  // no global hook
    }
}

// A line that stops before "put" does not match the full prefix and leaves the flag unset. With
// the watermark on, the global hook from the between stage sets the flag even when the document
// never defines ESPshowpage.
TEST_F(PrologTest, EspShowpageLineIsNoted) {
    struct Case {
        Job job;
        std::string input;
        bool defined;
    };
    const std::string tail = "%%BeginProlog\n/a 1 def\n%%EndProlog\n" + kSetup;
    const std::vector<Case> cases = {
        {Job{false}, "%%EndComments\n" + tail, false},
        {Job{false}, "%%EndComments\n" + kEspLines + tail, true},
        {Job{false}, "%%EndComments\n%%BeginProlog\n/x{}def\n" + kEspLines + "%%EndProlog\n", true},
        {Job{false}, "%%EndComments\n%%BeginProlog\n/QXEndPage\n" + kEspLines + "%%EndProlog\n",
         true},
        {Job{false}, "%%EndComments\nuserdict/ESPshowpage/showpage load\n" + tail, false},
        {Job{true}, "%%EndComments\n" + tail, true},  // the global hook defines it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        StagesRun r = run(c.job, c.input, {runPrePrologStage, runPrologStage, runBetweenStage});
        EXPECT_EQ(r.espShowpageDefined, c.defined);
    }
}

// "4294967297" climbs past 99999, is held at 100000, and is refused instead of wrapping to 1. In
// "-2147483648", the sign is skipped while the value is still 0 and the digits are held the same
// way. "/Pages\n" lacks the trailing space, so the "/Pages 9" line after it is the first one that
// counts.
TEST_F(PrologTest, PagesLineSetsTheCountFromOneTo99999) {
    struct Case {
        std::string lines;
        int pageCount;  // the trailer's count is 4
    };
    const std::vector<Case> cases = {
        {"/Pages 12\n", 12},         {"/Pages 1\n", 1},           {"/Pages 99999\n", 99999},
        {"/Pages 100000\n", 4},      {"/Pages 0\n", 4},           {"/Pages 2147483647\n", 4},
        {"/Pages -2147483648\n", 4}, {"/Pages 4294967297\n", 4},   // read modulo 2^32 it would be 1
        {"/Pages none\n", 4},        {"/Pages 0\n/Pages 7\n", 4},  // only the first line counts
        {"/Pages 3\n/Pages 7\n", 3}, {"/Pages\n/Pages 9\n", 9},   {"x /Pages 5\n", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const std::string input = "%%EndComments\n" + c.lines + "%%BeginProlog\n";
        // Colour mode 1 with the watermark off injects nothing, so the output is just the copied
        // lines.
        StagesRun r = run(Job{false, true, 1}, input, {runPrePrologStage}, 4);
        EXPECT_EQ(r.pageCount, c.pageCount);
        EXPECT_EQ(r.output, "%%EndComments\n" + c.lines);
        EXPECT_EQ(r.current, "%%BeginProlog\n");
    }
}

// The order is fixed: the dictionary, then the procedures, then the macro resource. Adjustments of
// 9 do not change what is injected.
TEST_F(PrologTest, PrePrologInjections) {
    struct Case {
        Job job;
        std::string injected;
    };
    const std::string dictionary = watermarkDictionaryText("");
    const std::vector<Case> cases = {
        {Job{false, true, 1}, ""},
        {Job{false, true, 0}, kMacroResource},
        {Job{true, true, 1}, dictionary + kWatermarkProcedures},
        {Job{true, true, 0, 9, 9}, dictionary + kWatermarkProcedures + kMacroResource},
    };
    const std::string head = "%%EndComments\n%%BeginDefaults\n%%EndDefaults\n";
    for (const Case& c : cases) {
        // The stage stops at "%%BeginProlog", so the line after it is never read or written.
        StagesRun r = run(c.job, head + "%%BeginProlog\n/a 1 def\n", {runPrePrologStage});
        EXPECT_EQ(r.output, head + c.injected);
        EXPECT_EQ(r.current, "%%BeginProlog\n");
        EXPECT_EQ(r.outcomes, std::vector<StageOutcome>{StageOutcome::kEndLine});
    }
    // No "%%BeginProlog": nothing is injected.
    StagesRun r = run(Job{true, true, 0}, head + "/a 1 def\n", {runPrePrologStage});
    // Without "%%BeginProlog", every line is copied, nothing is injected, and the stage ends with
    // kEndOfInput.
    EXPECT_EQ(r.output, head + "/a 1 def\n");
    EXPECT_EQ(r.outcomes, std::vector<StageOutcome>{StageOutcome::kEndOfInput});
}

TEST(WatermarkDictionaryTest, ExactTextWithTheTextEscaped) {
    EXPECT_EQ(watermarkDictionaryText("Q3 :-) \\ end"),
              "/WMINTENSITY <55555555AAAAAAAA55555555AAAAAAAA> def\n"
              "/WMTEXT (Q3 :-\\) \\\\ end) def\n"
              "/WMFONT /Arial-BoldMT def\n"
              "/WMCOLOR {0 0 0} def\n"
              "/WMTYPE 0 def\n"
              "/WMANGLE 0 def\n"
              "/WMSIZE 0 def\n"
              "/WMTRANSPARENT false def\n"
              "/WMFLAG 1 def\n");
    // A newline in the text is written as the octal escape \012, and both parentheses are
    // backslashed, so the text cannot close the string early.
    EXPECT_NE(watermarkDictionaryText("a)\n(b def").find("/WMTEXT (a\\)\\012\\(b def) def\n"),
              std::string::npos);
}

// Any non-zero orientationFlag turns the angle, negative values included, but only while the
// watermark is on.
TEST_F(PrologTest, OrientationLine) {
    struct Case {
        bool watermark;
        int orientationFlag;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {true, 1, "/WMANGLE WMANGLE 90 sub def\n"},
        {true, 3, "/WMANGLE WMANGLE 90 sub def\n"},
        {true, -1, "/WMANGLE WMANGLE 90 sub def\n"},
        {true, 0, ""},
        {false, 1, ""},
    };
    for (const Case& c : cases) {
        const std::string outputPath = folder_ + "/orientation";
        JobSettings settings;
        copyText(settings.watermarkCode, c.watermark ? "On" : "Off");
        settings.orientationFlag = c.orientationFlag;
        OutputPass pass;
        pass.settings = &settings;
        pass.output = cupsFileOpen(outputPath.c_str(), "w");
        ASSERT_NE(pass.output, nullptr);
        EXPECT_TRUE(writeOrientationLine(pass));
        cupsFileClose(pass.output);
        std::ifstream file(outputPath, std::ios::binary);
        EXPECT_EQ(
            std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()),
            c.expected);
    }
}

TEST(GammaBlockTest, StaysEmptyEvenWhereTheTransferBlockWouldApply) {
    JobSettings settings;
    copyText(settings.adjustmentCode, "On");
    settings.colorMode = 0;
    settings.brightnessMonoValue = 10;
    settings.contrastMonoValue = -10;
    // Prefilling the block shows that buildGammaBlock clears it instead of leaving the old content
    // in place.
    std::string gammaBlock(1024, 'x');  // whatever it held before
    buildGammaBlock(settings, gammaBlock);
    EXPECT_EQ(gammaBlock, "");
}

}  // namespace
