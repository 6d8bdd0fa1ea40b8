/*
 * Table-driven tests of splitArguments and hasControlCharacter; each case's pair arguments are
 * placed after a program name and a queue, as on a real command line, so splitting starts where
 * the real tool starts.
 */
#include "option_pairs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SplitCase {
  const char* name;
  std::vector<const char*> pairArguments;
  std::vector<std::string> keys;
  std::vector<std::string> values;
};

// Prepends a program name and a queue so that the first given argument lands at index
// kFirstPairArgument, as in a real argv.
OptionPairs splitAfterQueue(const std::vector<const char*>& pairArguments) {
  std::vector<const char*> argv = {"ppddefault", "office"};
  argv.insert(argv.end(), pairArguments.begin(), pairArguments.end());
  return splitArguments(static_cast<int>(argv.size()), argv.data());
}

TEST(SplitArguments, SplitsEachArgumentAtItsFirstEquals) {
  const std::vector<SplitCase> cases = {
      {"no pairs", {}, {}, {}},
      {"plain pair", {"PageSize=A4"}, {"PageSize"}, {"A4"}},
      {"value keeps later equals", {"PageSize=Custom.W=210=x"}, {"PageSize"}, {"Custom.W=210=x"}},
      {"no equals is key and value", {"Duplex"}, {"Duplex"}, {"Duplex"}},
      {"leading equals gives empty key", {"=A4"}, {""}, {"A4"}},
      {"trailing equals gives empty value", {"PageSize="}, {"PageSize"}, {""}},
      {"lone equals", {"="}, {""}, {""}},
      {"empty argument", {""}, {""}, {""}},
      {"argument order kept",
       {"PageSize=A4", "Duplex=None", "PageSize=Letter"},
       {"PageSize", "Duplex", "PageSize"},
       {"A4", "None", "Letter"}},
  };
  for (const SplitCase& c : cases) {
    const OptionPairs pairs = splitAfterQueue(c.pairArguments);
    EXPECT_EQ(pairs.keys, c.keys) << c.name;
    EXPECT_EQ(pairs.values, c.values) << c.name;
  }
}

// With counts 2, 1 and 0 the loop's start of 2 is never below the count, so no entry is read at
// all.
TEST(SplitArguments, QueueAloneOrNothingGivesNoPairs) {
  const char* const argv[] = {"ppddefault", "office", nullptr};
  EXPECT_TRUE(splitArguments(2, argv).keys.empty());
  EXPECT_TRUE(splitArguments(1, argv).keys.empty());
  EXPECT_TRUE(splitArguments(0, argv).keys.empty());
}

// Bytes from 0x80 up, as in "\x80\xFF", are not flagged; tab, carriage return, form feed, escape
// and DEL are, whether they sit in a key or a value.
TEST(HasControlCharacter, FindsAnyControlCharacterOrDeleteInKeysAndValues) {
  const std::vector<std::pair<std::vector<const char*>, bool>> cases = {
      {{"PageSize=A4", "Duplex=None"}, false},
      {{}, false},
      {{"PageSize=Custom.210x297mm", "Text=~ !\x80\xFF"}, false},
      {{"PageSize=A4\n*cupsFilter2: \"x\""}, true},
      {{"PageSize=A4\r"}, true},
      {{"Duplex=None", "Page\nSize=A4"}, true},
      {{"Page\rSize"}, true},
      {{"PageSize=A4\f"}, true},
      {{"PageSize=\x01"}, true},
      {{"Page\x1F" "Size=A4"}, true},
      {{"PageSize=A4\t"}, true},
      {{"PageSize=A4\x7F"}, true},
      {{"\x1B=A4"}, true},
  };
  for (const auto& c : cases) {
    // A failing case is named by its last argument, or "(none)" for the case without arguments.
    EXPECT_EQ(hasControlCharacter(splitAfterQueue(c.first)), c.second)
        << (c.first.empty() ? "(none)" : c.first.back());
  }
}

}  // namespace
