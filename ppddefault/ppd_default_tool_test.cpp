/*
 * Runs the whole tool as a front end would, with argv built from strings and output captured in a
 * string stream, against a scratch server root. Each edit case is written as exact line
 * replacements on the test PPD; further tests cover line endings, empty and unterminated files,
 * help, usage, invalid queue names and control characters, and check that the folder ends up
 * holding only the PPD.
 */
#include "ppd_default_tool.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ppd_path.h"
#include "ppd_test_support.h"

namespace {

using ppdtest::folderEntries;
using ppdtest::readFileOrEmpty;
using ppdtest::replaceOnce;
using ppdtest::writeFile;

constexpr const char* kQueue = "office";

struct RunResult {
  int status;
  std::string output;
};

// argv[0] is a program name so the queue lands at index 1; the pointers come from c_str of the
// caller's strings, which outlive the call.
RunResult run(const ppdtest::ServerRoot& root, const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = {"ppddefault"};
  for (const std::string& argument : arguments) {
    argv.push_back(argument.c_str());
  }
  std::ostringstream out;
  const int status = runPpdDefault(static_cast<int>(argv.size()), argv.data(), root.path(), out);
  return RunResult{status, out.str()};
}

// Turns every "\n" into "\r\n", e.g. "a\nb\n" into "a\r\nb\r\n".
std::string withCarriageReturns(const std::string& text) {
  std::string result;
  for (const char c : text) {
    if (c == '\n') {
      result += '\r';
    }
    result += c;
  }
  return result;
}

struct EditCase {
  const char* name;
  std::vector<std::string> pairs;
  // Exact text replacements, each of a line that occurs once, that turn the
  // test PPD into the expected result.
  std::vector<std::pair<std::string, std::string>> changes;
};

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(root.ok()); }

  // Uses EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a
  // value.
  std::string install(const std::string& contents) {
    const std::string ppd = root.ppdPath(kQueue);
    EXPECT_TRUE(writeFile(ppd, contents));
    return ppd;
  }

  static std::string testPpd() {
    const std::string contents = ppdtest::testPpd();
    EXPECT_FALSE(contents.empty()) << ppdtest::kTestPpdPath;
    return contents;
  }

  ppdtest::ServerRoot root;
};

TEST_F(ToolTest, RewritesTheGovernedDefaultLines) {
  const std::string everyPage = "*DefaultPage: ";
  // The cases rely on the test PPD's lines: "Page" is found in DefaultPageSize, DefaultPageRegion
  // and DefaultOutputPageOrder but not in DefaultImageableArea or DefaultPaperDimension, and each
  // replaced line becomes "*Default", the key, ": " and the value, so the key rather than the
  // line's own option name is written.
  const std::vector<EditCase> cases = {
      {"page size", {"PageSize=A4"}, {{"*DefaultPageSize: Letter\n", "*DefaultPageSize: A4\n"}}},
      {"key Page takes every line holding Default and Page", {"Page=A5"},
       {{"*DefaultPageSize: Letter\n", "*DefaultPage: A5\n"},
        {"*DefaultPageRegion: Letter\n", "*DefaultPage: A5\n"},
        {"*DefaultOutputPageOrder: Normal\n", "*DefaultPage: A5\n"}}},
      {"choice line holding Default and the key", {"StapleOption=One"},
       {{"*DefaultStapleOption: None\n", "*DefaultStapleOption: One\n"},
        {"*StapleOption default/Default: \"\"\n", "*DefaultStapleOption: One\n"}}},
      {"choice named Default", {"InputSlot=Upper"},
       {{"*DefaultInputSlot: Default\n", "*DefaultInputSlot: Upper\n"},
        {"*InputSlot Default/Printer Default: \"<</MediaPosition 0>>setpagedevice\"\n",
         "*DefaultInputSlot: Upper\n"}}},
      {"value with equals stays whole", {"PageSize=Custom.W=210=mm"},
       {{"*DefaultPageSize: Letter\n", "*DefaultPageSize: Custom.W=210=mm\n"}}},
      {"argument without equals is key and value", {"Duplex"},
       {{"*DefaultDuplex: None\n", "*DefaultDuplex: Duplex\n"}}},
      {"later argument decides a shared line", {"Page=B5", "PageSize=A4"},
       {{"*DefaultPageSize: Letter\n", "*DefaultPageSize: A4\n"},
        {"*DefaultPageRegion: Letter\n", "*DefaultPage: B5\n"},
        {"*DefaultOutputPageOrder: Normal\n", "*DefaultPage: B5\n"}}},
      {"later argument decides, other order", {"PageSize=A4", "Page=B5"},
       {{"*DefaultPageSize: Letter\n", "*DefaultPage: B5\n"},
        {"*DefaultPageRegion: Letter\n", "*DefaultPage: B5\n"},
        {"*DefaultOutputPageOrder: Normal\n", "*DefaultPage: B5\n"}}},
      {"same key twice, the last value counts", {"Resolution=300dpi", "Resolution=1200dpi"},
       {{"*DefaultResolution: 600dpi\n", "*DefaultResolution: 1200dpi\n"}}},
      {"independent keys", {"Duplex=DuplexNoTumble", "PageSize=A4"},
       {{"*DefaultDuplex: None\n", "*DefaultDuplex: DuplexNoTumble\n"},
        {"*DefaultPageSize: Letter\n", "*DefaultPageSize: A4\n"}}},
      {"empty key governs every line holding Default", {"=X"},
       {{"*DefaultColorSpace: Gray\n", "*Default: X\n"},
        {"*DefaultPageSize: Letter\n", "*Default: X\n"},
        {"*DefaultPageRegion: Letter\n", "*Default: X\n"},
        {"*DefaultImageableArea: Letter\n", "*Default: X\n"},
        {"*DefaultPaperDimension: Letter\n", "*Default: X\n"},
        {"*DefaultOutputPageOrder: Normal\n", "*Default: X\n"},
        {"*DefaultInputSlot: Default\n", "*Default: X\n"},
        {"*InputSlot Default/Printer Default: \"<</MediaPosition 0>>setpagedevice\"\n",
         "*Default: X\n"},
        {"*DefaultDuplex: None\n", "*Default: X\n"},
        {"*DefaultResolution: 600dpi\n", "*Default: X\n"},
        {"*DefaultStapleOption: None\n", "*Default: X\n"},
        {"*StapleOption default/Default: \"\"\n", "*Default: X\n"},
        {"*DefaultFont: Courier\n", "*Default: X\n"}}},
      {"key found nowhere", {"NoSuchOption=On"}, {}},
      {"no pairs", {}, {}},
  };
  for (const EditCase& c : cases) {
    // Each case starts from a freshly read test PPD and reinstalls it, so no case sees another's
    // edits.
    const std::string original = testPpd();
    std::string expected = original;
    for (const auto& change : c.changes) {
      const std::string next = replaceOnce(expected, change.first, change.second);
      // If replaceOnce returned the text unchanged, the change's line was not found and the
      // expectation would be wrong, so the case stops.
      ASSERT_NE(next, expected) << c.name << ": not once in the test PPD: " << change.first;
      expected = next;
    }
    const std::string ppd = install(original);
    std::vector<std::string> arguments = {kQueue};
    arguments.insert(arguments.end(), c.pairs.begin(), c.pairs.end());
    const RunResult result = run(root, arguments);
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(result.output, "success") << c.name;
    EXPECT_EQ(readFileOrEmpty(ppd), expected) << c.name;
    // The folder holding only office.ppd shows no temporary file was left.
    EXPECT_EQ(folderEntries(root.ppdFolder()), std::vector<std::string>{"office.ppd"}) << c.name;
  }
}

TEST_F(ToolTest, CommentLineHoldingDefaultAndTheKeyIsReplacedToo) {
  // Inserts a PPD comment line holding both "Default" and "PageSize" just before the real default
  // line; matching looks only for the words, so both lines become the same "*DefaultPageSize: A4".
  const std::string original =
      replaceOnce(testPpd(), "*DefaultPageSize: Letter\n",
                  "*% Default PageSize chosen by the administrator\n*DefaultPageSize: Letter\n");
  const std::string ppd = install(original);
  EXPECT_EQ(run(root, {kQueue, "PageSize=A4"}).output, "success");
  EXPECT_EQ(readFileOrEmpty(ppd),
            replaceOnce(testPpd(), "*DefaultPageSize: Letter\n",
                        "*DefaultPageSize: A4\n*DefaultPageSize: A4\n"));
}

TEST_F(ToolTest, NoPairsAddsAMissingFinalNewlineOnly) {
  std::string original = testPpd();
  // Strips every trailing newline so the file ends mid-line; with no pairs the only change is the
  // one "\n" added after the last line.
  while (!original.empty() && original.back() == '\n') {
    original.pop_back();
  }
  ASSERT_FALSE(original.empty());
  const std::string ppd = install(original);
  EXPECT_EQ(run(root, {kQueue}).output, "success");
  EXPECT_EQ(readFileOrEmpty(ppd), original + "\n");
}

TEST_F(ToolTest, FinalLineWithoutNewlineIsMatchedToo) {
  const std::string ppd = install("*PPD-Adobe: \"4.3\"\n*DefaultPageSize: Letter");
  EXPECT_EQ(run(root, {kQueue, "PageSize=A4"}).output, "success");
  EXPECT_EQ(readFileOrEmpty(ppd), "*PPD-Adobe: \"4.3\"\n*DefaultPageSize: A4\n");
}

TEST_F(ToolTest, EmptyPpdStaysEmpty) {
  const std::string ppd = install("");
  // getline reads no line from an empty file, so nothing is written and the renamed file is empty,
  // yet the run counts as success.
  EXPECT_EQ(run(root, {kQueue, "PageSize=A4"}).output, "success");
  EXPECT_EQ(readFileOrEmpty(ppd), "");
}

TEST_F(ToolTest, CarriageReturnsStayOnUnchangedLinesOnly) {
  const std::string original = withCarriageReturns(testPpd());
  const std::string ppd = install(original);
  EXPECT_EQ(run(root, {kQueue, "PageSize=A4"}).output, "success");
  // Unchanged lines keep their "\r\n"; the replaced one ends in "\n" only, since the rebuilt line
  // does not carry the '\r'.
  const std::string expected =
      replaceOnce(original, "*DefaultPageSize: Letter\r\n", "*DefaultPageSize: A4\n");
  ASSERT_NE(expected, original);
  EXPECT_EQ(readFileOrEmpty(ppd), expected);
}

TEST_F(ToolTest, UnreadablePpdIsReportedAndNothingIsCreated) {
  // No PPD is installed, so the editor reports the system's message for a missing file and no
  // temporary file appears.
  const RunResult result = run(root, {kQueue, "PageSize=A4"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, std::string(std::strerror(ENOENT)) + "\n");
  EXPECT_TRUE(folderEntries(root.ppdFolder()).empty());
}

TEST_F(ToolTest, MissingQueueNameGivesUsage) {
  const RunResult result = run(root, {});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "Usage: ppddefault queue [Option=Value ...]\n");
}

TEST_F(ToolTest, HelpPrintsTheUsageAndTouchesNothing) {
  // Even a PPD under the name the request would make is left alone.
  const std::string original = testPpd();
  for (const std::string request : {"--help", "-h"}) {
    // root.ppdPath gives the PPD path the request would lead to if it were taken as a queue name.
    const std::string ppd = root.ppdPath(request);
    ASSERT_TRUE(writeFile(ppd, original));
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{request}, std::vector<std::string>{request, "PageSize=A4"}}) {
      const RunResult result = run(root, arguments);
      EXPECT_EQ(result.status, 0) << request;
      EXPECT_EQ(result.output, kHelpText) << request;
      EXPECT_EQ(result.output.rfind(kUsageText, 0), 0u) << "the help begins with the usage";
    }
    EXPECT_EQ(readFileOrEmpty(ppd), original) << request;
  }
}

TEST_F(ToolTest, InvalidQueueNamesTouchNothing) {
  // A PPD one level up, where "../office" would lead, and one in the folder.
  const std::string original = testPpd();
  const std::string outside = root.path() + "/office.ppd";
  ASSERT_TRUE(writeFile(outside, original));
  const std::string inside = install(original);
  // Covers an empty name, ".." leading upward, an absolute path, a path within the root, a space
  // and a name one character over kMaxQueueNameLength; each is refused before makePpdPath is
  // reached.
  const std::vector<std::string> queues = {
      "", "../office", root.ppdFolder() + "/office", "ppd/../office", "off ice",
      std::string(kMaxQueueNameLength + 1, 'o')};
  for (const std::string& queue : queues) {
    const RunResult result = run(root, {queue, "PageSize=A4"});
    EXPECT_EQ(result.status, 0) << queue;
    EXPECT_EQ(result.output, "ppddefault: invalid queue name\n") << queue;
  }
  EXPECT_EQ(readFileOrEmpty(outside), original);
  EXPECT_EQ(readFileOrEmpty(inside), original);
  EXPECT_EQ(folderEntries(root.ppdFolder()), std::vector<std::string>{"office.ppd"});
  // The root still holds just office.ppd and the ppd folder, so nothing was created beside or
  // outside the folder.
  EXPECT_EQ(folderEntries(root.path()), (std::vector<std::string>{"office.ppd", "ppd"}));
}

TEST_F(ToolTest, ControlCharacterInAPairTouchesNothing) {
  const std::string original = testPpd();
  const std::string ppd = install(original);
  // "A\x01" "4" is split so that the 4 is not read as part of the hex escape.
  for (const std::string& pair : std::vector<std::string>{
           "PageSize=A4\n*cupsFilter2: \"application/pdf application/x 0 /tmp/x\"",
           "PageSize=A4\r", "Page\nSize=A4", "PageSize=A4\f", "PageSize=A\x01" "4",
           "PageSize=A4\t", "PageSize=A4\x7F", "Page\x1BSize=A4"}) {
    // A valid pair comes first, so the refusal covers the whole run, not just the bad pair.
    const RunResult result = run(root, {kQueue, "Duplex=None", pair});
    EXPECT_EQ(result.output, kControlCharacterText) << pair;
  }
  EXPECT_EQ(readFileOrEmpty(ppd), original);
  EXPECT_EQ(folderEntries(root.ppdFolder()), std::vector<std::string>{"office.ppd"});
}

}  // namespace
