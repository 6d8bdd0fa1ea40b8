/*
 * Checks the text helpers against tables of inputs and expected results, one test per helper or
 * per related pair. The cases pin down edge behaviour that callers in the filter rely on: where
 * copies are cut, which inputs read as zero, how prefixes treat short or NUL-holding lines, and
 * how text is escaped for PostScript strings.
 */
#include "text_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace {

// An 8-byte field holds 7 characters plus the terminator. "abc" then "defg" fills it exactly, so
// appending "h" is cut and leaves the text as it was, and "0123456789" is cut to its first 7
// characters.
TEST(TextHelpersTest, CopyAndAppendCutAtCapacity) {
    char field[8];
    EXPECT_TRUE(copyText(field, "abc"));
    EXPECT_STREQ(field, "abc");
    EXPECT_TRUE(appendText(field, "defg"));
    EXPECT_STREQ(field, "abcdefg");
    EXPECT_FALSE(appendText(field, "h"));
    EXPECT_STREQ(field, "abcdefg");
    EXPECT_FALSE(copyText(field, "0123456789"));
    EXPECT_STREQ(field, "0123456");

    // A second field directly after the first shows that a cut copy writes no byte past the
    // capacity. The 10240-character text leaves 5119 characters plus the terminator in a field of
    // 5120 bytes.
    struct {
        char field[kSettingTextSize];
        char next[kSettingTextSize] = {};
    } fields;
    std::string huge(kSettingTextSize * 2, 'x');
    EXPECT_FALSE(copyText(fields.field, huge.c_str()));
    EXPECT_EQ(std::strlen(fields.field), kSettingTextSize - 1);
    EXPECT_STREQ(fields.next, "");  // the next field is untouched
}

// The text must begin with the keyword, with case counted. A text shorter than the keyword never
// matches, and an empty keyword matches any text.
TEST(TextHelpersTest, PrefixMatch) {
    struct Case {
        const char* text;
        const char* keyword;
        int expected;
    };
    const Case cases[] = {
        {"%%Pages: 3\n", "%%Pages:", 1},
        {"%%Pages:", "%%Pages:", 1},
        {"%%Pa", "%%Pages:", 0},
        {"", "%%Pages:", 0},
        {"%%Pages: 3\n", "", 1},
        {"%%Page: 1 1\n", "%%Pages:", 0},
        {"%%pages: 3\n", "%%Pages:", 0},
        {"x%%Pages:", "%%Pages:", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(prefixMatch(c.text, c.keyword), c.expected) << c.text << " / " << c.keyword;
    }
}

// A run of only zeros is skipped, so "0 of 12" gives 12. Larger values wrap modulo 2^32:
// 4294967297 gives 1, and 99999999999 minus 23 times 4294967296 gives 1215752191. A minus sign is
// not read as part of the number.
TEST(TextHelpersTest, FirstNumber) {
    struct Case {
        const char* text;
        uint32_t expected;
    };
    const Case cases[] = {
        {"0 of 12", 12},   {"12ab34", 12},       {"no digits", 0}, {"", 0},
        {"/Pages 7\n", 7}, {"007", 7},           {"-5", 5},        {"4294967295", 4294967295u},
        {"4294967297", 1}, {"99999999999", 1215752191u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firstNumber(c.text), c.expected) << c.text;
    }
}

// Positions count from 1. A length running past the end stops at the end, and a start past the end
// or a null text gives an empty result.
TEST(TextHelpersTest, Substring) {
    EXPECT_EQ(substring("abcdef", 1, 3), "abc");
    EXPECT_EQ(substring("abcdef", 3, 2), "cd");
    EXPECT_EQ(substring("abcdef", 5, 10), "ef");
    EXPECT_EQ(substring("abcdef", 7, 1), "");
    EXPECT_EQ(substring("abcdef", 2, 0), "");
    EXPECT_EQ(substring("abcdef", 0, 2), "ab");
    EXPECT_EQ(substring(nullptr, 1, 2), "");
}

// Each case also checks the count left in limit. "aaa" with pattern "aa" gives "xyza", because
// scanning goes on after the first match and only "a" remains.
TEST(TextHelpersTest, ReplaceOccurrences) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        int limit;
        const char* expected;
        int count;
    };
    const Case cases[] = {
        {"a-b-c-d", "-", "+", 0, "a+b+c+d", 3},
        {"a-b-c-d", "-", "+", -4, "a+b+c+d", 3},
        {"a-b-c-d", "-", "+", 2, "a+b+c-d", 2},
        {"a-b-c-d", "-", "", 0, "abcd", 3},
        {"aaaa", "aa", "b", 0, "bb", 2},  // scanning on from the end of each match
        {"aaa", "aa", "xyz", 0, "xyza", 1},
        {"abc", "x", "y", 0, "abc", 0},
        {"/HoldKey (6917)", "/HoldKey (6917)", "/HoldKey (1234)", 1, "/HoldKey (1234)", 1},
    };
    for (const Case& c : cases) {
        int limit = c.limit;
        std::optional<std::string> result = replaceOccurrences(c.text, c.pattern, c.replacement, &limit);
        ASSERT_TRUE(result.has_value()) << c.text;
        EXPECT_EQ(*result, c.expected) << c.text;
        EXPECT_EQ(limit, c.count) << c.text;
    }
    EXPECT_EQ(replaceOccurrences("a-b", "-", "+", nullptr), std::optional<std::string>("a+b"));
    int limit = 0;
    EXPECT_FALSE(replaceOccurrences("abc", "", "x", &limit).has_value());
}

// readInteger stops at ".", so "-3.7" gives -3, and out-of-range values clamp to INT_MAX and
// INT_MIN. "1e" reads as 1 because an exponent with no digits is not taken. Hex, "inf" and "nan"
// give 0, and "1,5" reads as 1.
TEST(TextHelpersTest, ReadNumbers) {
    struct Case {
        const char* text;
        int integer;
        double decimal;
    };
    const Case cases[] = {
        {"12", 12, 12.0},          {"  -7x", -7, -7.0},       {"+3.5", 3, 3.5},
        {"-3.7", -3, -3.7},        {".5", 0, 0.5},            {"abc", 0, 0.0},
        {"", 0, 0.0},              {"1e2", 1, 100.0},         {"1e", 1, 1.0},
        {"0x10", 0, 0.0},          {"inf", 0, 0.0},           {"nan", 0, 0.0},
        {"1,5", 1, 1.0},           {"99999999999", 2147483647, 99999999999.0},
        {"-99999999999", -2147483647 - 1, -99999999999.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readInteger(c.text), c.integer) << c.text;
        EXPECT_DOUBLE_EQ(readDecimal(c.text), c.decimal) << c.text;
    }
    // 1e300 is beyond float's range, so narrowing gives infinity with the sign kept.
    EXPECT_EQ(readFloat("1e300"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(readFloat("-1e300"), -std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(readFloat("2.25"), 2.25f);
}

// A locale whose decimal point is a comma must not change how numbers read.

TEST(TextHelpersTest, BeginsWithAndContainsCountEveryByte) {
    // The literal holds 13 bytes: "%%Page:" (7), one NUL and " 1 1\n" (5). sizeof counts the
    // terminator as well, hence the minus 1.
    const char withNul[] = "%%Page:\0 1 1\n";
    const std::size_t length = sizeof withNul - 1;
    struct Case {
        const char* bytes;
        std::size_t length;
        const char* keyword;
        bool begins;
    };
    const Case cases[] = {
        {"%%Trailer\n", 10, "%%Trailer", true},
        {"%%Trai", 6, "%%Trailer", false},  // shorter than the keyword
        {"%%Trailer\n", 10, "%%Trailer\n!", false},
        {withNul, length, "%%Page:", true},
        {withNul, length, "%%Page: ", false},  // the NUL byte is compared like any byte
        {"", 0, "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(beginsWith(c.bytes, c.length, c.keyword), c.begins) << c.keyword;
    }
    EXPECT_TRUE(contains(withNul, length, " 1 1"));  // found after the NUL byte
    // The first 5 bytes are "%%Pag", so "Page:" does not fit inside them.
    EXPECT_FALSE(contains(withNul, 5, "Page:"));
    EXPECT_TRUE(contains(withNul, length, ""));
}

// The octal escapes are the byte values in base 8: newline 10 is \012, tab 9 is \011, DEL 127 is
// \177 and 1 is \001.
TEST(TextHelpersTest, PostScriptStringBodyStandsForTheTextExactly) {
    struct Case {
        std::string text;
        std::string body;
    };
    const Case cases[] = {
        {"CONFIDENTIAL", "CONFIDENTIAL"},
        {"Draft :)", "Draft :\\)"},
        {"Q3 :-) \\ end", "Q3 :-\\) \\\\ end"},
        {"12)3", "12\\)3"},
        {"A\\B(", "A\\\\B\\("},
        {") showpage (", "\\) showpage \\("},
        {std::string("a\nb\tc\x7f\x01", 7), "a\\012b\\011c\\177\\001"},
        {std::string("\0", 1), "\\000"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},  // bytes above 0x7F pass as they are
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(postScriptStringBody(c.text), c.body) << c.text;
    }
}

}  // namespace
