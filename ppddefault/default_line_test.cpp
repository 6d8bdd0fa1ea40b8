#include "default_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct MatchCase {
  const char* line;
  std::vector<std::string> keys;
  int expected;
};

TEST(MatchDefaultLine, GovernsOnlyLinesWithDefaultAndALaterKeyWins) {
  const std::vector<MatchCase> cases = {
      {"*DefaultPageSize: Letter", {"PageSize"}, 0},
      {"*DefaultPageSize: Letter", {"Duplex"}, kNoMatchingKey},
      {"*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"", {"PageSize"}, kNoMatchingKey},
      {"*DefaultPageRegion: Letter", {"Page"}, 0},
      // Case-sensitive, both for "Default" and for the key.
      {"*defaultPageSize: Letter", {"PageSize"}, kNoMatchingKey},
      {"*DefaultPageSize: Letter", {"pagesize"}, kNoMatchingKey},
      // Comment and translation lines are plain text like any other.
      {"*% Default PageSize chosen by the administrator", {"PageSize"}, 0},
      {"*stapleoption default/Default: \"@PJL\"", {"stapleoption"}, 0},
      // The key may stand anywhere in the line, even in the value.
      {"*DefaultInputSlot: Tray1", {"Tray"}, 0},
      // The empty key occurs in every line that contains "Default".
      {"*DefaultDuplex: None", {""}, 0},
      {"*Duplex None/Off: \"\"", {""}, kNoMatchingKey},
      {"", {""}, kNoMatchingKey},
      // The last key on the command line that occurs decides.
      {"*DefaultPageSize: Letter", {"PageSize", "Page"}, 1},
      {"*DefaultPageSize: Letter", {"Page", "PageSize"}, 1},
      {"*DefaultPageSize: Letter", {"PageSize", "Duplex"}, 0},
      {"*DefaultPageSize: Letter", {"PageSize", "Duplex", "PageSize"}, 2},
      {"*DefaultPageSize: Letter", {}, kNoMatchingKey},
      // Carriage return at the end of a line is part of the line's text.
      {"*DefaultPageSize: Letter\r", {"PageSize"}, 0},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(matchDefaultLine(c.line, c.keys), c.expected) << c.line;
  }
}

TEST(MatchDefaultLine, HandlesBytesBeyondAscii) {
  const std::string line = std::string("*DefaultMedia: \xe7\xba\xb8\0x", 21);
  EXPECT_EQ(matchDefaultLine(line, {"\xe7\xba\xb8"}), 0);
  EXPECT_EQ(matchDefaultLine(line, {std::string("\0x", 2)}), 0);
}

TEST(BuildDefaultLine, IsDefaultKeyColonBlankValue) {
  const std::vector<std::string> keys = {"PageSize", "Page", "", "Resolution"};
  const std::vector<std::string> values = {"A4", "A5", "X", ""};
  EXPECT_EQ(buildDefaultLine(keys, values, 0), "*DefaultPageSize: A4");
  EXPECT_EQ(buildDefaultLine(keys, values, 1), "*DefaultPage: A5");
  EXPECT_EQ(buildDefaultLine(keys, values, 2), "*Default: X");
  EXPECT_EQ(buildDefaultLine(keys, values, 3), "*DefaultResolution: ");
}

}  // namespace
