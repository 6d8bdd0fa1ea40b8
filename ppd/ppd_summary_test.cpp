/*
 * Tests the PPD summary by writing PPD text to temporary files, reading it back with
 * readPpdSummary, and checking single fact lines or the difference between two summaries.
 * kSmallPpd holds a Boolean option, a PickOne with a custom value, a page size with its imageable
 * area, a constraint, a font and a filter. The tests derive variants of it with replaced and
 * compare them against the unchanged text. A PpdFile owns each temporary file for the length of a
 * test.
 */
#include "ppd_summary.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Each substring that the tests replace occurs here exactly once, and replaced edits only the
// first match, so every change hits the intended line.
const char kSmallPpd[] =
    "*PPD-Adobe: \"4.3\"\n"
    "*FormatVersion: \"4.3\"\n"
    "*FileVersion: \"1.0\"\n"
    "*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n"
    "*PCFileName: \"SMALL.PPD\"\n"
    "*Manufacturer: \"Velmora\"\n"
    "*Product: \"(Small)\"\n"
    "*ModelName: \"Velmora Small\"\n"
    "*ShortNickName: \"Velmora Small\"\n"
    "*NickName: \"Velmora Small, 1.0\"\n"
    "*PSVersion: \"(3010.000) 0\"\n"
    "*ColorDevice: False\n"
    "*cupsFilter: \"application/vnd.cups-postscript 0 orbfilter\"\n"
    "*OpenGroup: Job/Job Handling\n"
    "*OpenUI *Wren/Print Watermark: Boolean\n"
    "*OrderDependency: 70 AnySetup *Wren\n"
    "*DefaultWren: False\n"
    "*Wren True/On: \"/WM true def\"\n"
    "*Wren False/Off: \"\"\n"
    "*CloseUI: *Wren\n"
    "*OpenUI *Num/Number: PickOne\n"
    "*OrderDependency: 46 AnySetup *Num\n"
    "*DefaultNum: None\n"
    "*Num None/None: \"\"\n"
    "*CloseUI: *Num\n"
    "*CustomNum True/Typed: \"exec\"\n"
    "*ParamCustomNum Value/The Value: 1 string 1 16\n"
    "*CloseGroup: Job\n"
    "*UIConstraints: *Wren True *Num None\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageSize\n"
    "*DefaultPageSize: A4\n"
    "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n"
    "*DefaultImageableArea: A4\n"
    "*ImageableArea A4/A4: \"12 12 583 830\"\n"
    "*DefaultPaperDimension: A4\n"
    "*PaperDimension A4/A4: \"595 842\"\n"
    "*DefaultFont: Courier\n"
    "*Font Courier: Standard \"(002.004S)\" Standard ROM\n";

// mkstemp creates the file and fills in the XXXXXX part of pattern; the descriptor is closed at
// once and the content is written through an ofstream on the same path.
class PpdFile {
public:
    explicit PpdFile(const std::string& text) {
        char pattern[] = "/tmp/ppd_summary_test_XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        path_ = pattern;
        std::ofstream(path_) << text;
    }
    // Removing the file in the destructor also cleans up when an ASSERT returns early from the
    // test.
    ~PpdFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Replaces only the first occurrence; when from is absent the text comes back unchanged, which the
// change test catches with ASSERT_NE.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Each listed fact must be present. The empty code of the Wren False choice shows that an empty
// PPD string leaves nothing after the colon, not "(none)". PageSize sits outside any OpenGroup, so
// libcups files it under General.
TEST(PpdSummary, StatesOptionsChoicesCustomValuesSizesAndKeywords) {
    PpdFile file(kSmallPpd);
    const PpdSummary summary = readPpdSummary(file.path());
    ASSERT_TRUE(summary.ok) << summary.error;
    for (const char* fact : {
             "option Wren text: Print Watermark",
             "option Wren group: Job/Job Handling",
             "option Wren type: Boolean",
             "option Wren order: AnySetup 70",
             "option Wren default: False",
             "option Wren choice True position: 0",
             "option Wren choice True text: On",
             "option Wren choice True code: /WM true def",
             "option Wren choice False code: ",
             "option Num choice Custom text: Typed",
             "option Num choice Custom code: exec",
             "custom Num of option: Num",
             "custom Num parameter Value text: The Value",
             "custom Num parameter Value order: 1",
             "custom Num parameter Value range: string 1 16",
             "constraint: *Wren True *Num None",
             "size A4: 595 x 842, imageable 12 12 583 830",
             "font: Courier",
             "device filter: application/vnd.cups-postscript 0 orbfilter",
             "device nickname: Velmora Small, 1.0",
             "device colour: 0",
             "keyword *PCFileName: SMALL.PPD",
         }) {
        EXPECT_EQ(summary.facts.count(fact), 1u) << fact;
    }
    // Options outside any group are in CUPS's General group.
    EXPECT_EQ(summary.facts.count("option PageSize group: General/General"), 1u);
}

// Adding a comment line and a blank line before the group must leave every fact as it was, so both
// differences are empty.
TEST(PpdSummary, LayoutAndCommentsMakeNoDifference) {
    PpdFile original(kSmallPpd);
    std::string text = replaced(kSmallPpd, "*OpenGroup: Job", "*% a comment\n\n*OpenGroup: Job");
    PpdFile relaidOut(text);
    const PpdDifference difference =
        comparePpdSummaries(readPpdSummary(original.path()), readPpdSummary(relaidOut.path()));
    EXPECT_TRUE(difference.onlyInFirst.empty());
    EXPECT_TRUE(difference.onlyInSecond.empty());
}

// from is replaced by to in kSmallPpd; factOfOriginal is a line that the unchanged file yields and
// the changed file must lose.
struct ChangeCase {
    const char* from;
    const char* to;
    const char* factOfOriginal;
};

// Each change a compiler could make by mistake shows as a difference.
TEST(PpdSummary, EveryChangeToWhatIsOfferedShows) {
    const ChangeCase cases[] = {
        {"\"/WM true def\"", "\"/WM false def\"", "option Wren choice True code: /WM true def"},
        {"*Wren True/On:", "*Wren True/Yes:", "option Wren choice True text: On"},
        {"*DefaultWren: False", "*DefaultWren: True", "option Wren default: False"},
        {"*OrderDependency: 70", "*OrderDependency: 71", "option Wren order: AnySetup 70"},
        {"1 string 1 16", "1 string 1 15", "custom Num parameter Value range: string 1 16"},
        {"*UIConstraints: *Wren True *Num None\n", "", "constraint: *Wren True *Num None"},
        {"\"12 12 583 830\"", "\"0 0 595 842\"", "size A4: 595 x 842, imageable 12 12 583 830"},
        {"0 orbfilter", "0 otherfilter",
         "device filter: application/vnd.cups-postscript 0 orbfilter"},
        {"*OpenGroup: Job/Job Handling", "*OpenGroup: Job/Job", "option Wren group: Job/Job Handling"},
    };
    PpdFile original(kSmallPpd);
    const PpdSummary originalSummary = readPpdSummary(original.path());
    ASSERT_TRUE(originalSummary.ok);
    for (const ChangeCase& change : cases) {
        SCOPED_TRACE(change.from);
        const std::string text = replaced(kSmallPpd, change.from, change.to);
        // Guards against a from that is missing from kSmallPpd, which would compare the file with
        // itself and prove nothing.
        ASSERT_NE(text, kSmallPpd);
        PpdFile changed(text);
        const PpdSummary changedSummary = readPpdSummary(changed.path());
        ASSERT_TRUE(changedSummary.ok) << changedSummary.error;
        const PpdDifference difference = comparePpdSummaries(originalSummary, changedSummary);
        // Only the loss of the original fact is checked; the changed file may add facts of its
        // own, such as the new code or text.
        EXPECT_EQ(difference.onlyInFirst.count(change.factOfOriginal), 1u);
    }
}

// A missing path fails inside ppdOpenFile, and the error must still name the path; a file of plain
// text fails because it is not a PPD.
TEST(PpdSummary, ReportsAFileThatIsNoPpd) {
    const PpdSummary missing = readPpdSummary("/nonexistent/velmora.ppd");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("/nonexistent/velmora.ppd"), std::string::npos);
    PpdFile notPpd("hello\n");
    EXPECT_FALSE(readPpdSummary(notPpd.path()).ok);
}

}  // namespace
