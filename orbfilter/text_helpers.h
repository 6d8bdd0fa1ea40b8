// Small text helpers shared by every stage of the PostScript filter: bounded
// copies into fixed text fields, number reading that ignores the locale, the
// line-prefix rule, substrings and replacement, and escaping of text that goes
// into a PostScript string literal.
#ifndef ORBFILTER_TEXT_HELPERS_H
#define ORBFILTER_TEXT_HELPERS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Every text field of JobSettings holds at most this many bytes, terminator
// included. Longer texts are cut at the capacity.
constexpr std::size_t kSettingTextSize = 5120;

// A number held to the range of int (a double is cut toward zero first; NaN
// gives INT_MIN).
int clampToInt(long long value);
int clampToInt(double value);

// Copies source into a text field of the given capacity, cutting it so that
// it and its terminator fit. Returns false when the text was cut.
bool copyText(char* destination, std::size_t capacity, const char* source);
template <std::size_t N>
bool copyText(char (&destination)[N], const char* source) {
    return copyText(destination, N, source);
}

// Appends source to the terminated text in destination, cutting it at the
// capacity. Returns false when the text was cut.
bool appendText(char* destination, std::size_t capacity, const char* source);
template <std::size_t N>
bool appendText(char (&destination)[N], const char* source) {
    return appendText(destination, N, source);
}

// Reads a base-10 integer the way strtol does (leading blanks and a sign are
// accepted, reading stops at the first non-digit, no number gives 0), held to
// the range of int.
int readInteger(const char* text);

// Reads a decimal number with "." as its point whatever the locale: leading
// blanks, sign, digits, fraction and exponent; no number gives 0.
double readDecimal(const char* text);

// readDecimal narrowed to 32 bits (values beyond float's range become infinite).
float readFloat(const char* text);

// The one prefix rule of the filter: text begins with keyword when its first
// bytes equal the keyword's, by length. NUL bytes in a line are bytes like any
// other, so a line shorter than the keyword never begins with it.
bool beginsWith(const char* bytes, std::size_t length, const char* keyword);

// 1 when the terminated text begins with keyword in the sense of beginsWith, else 0.
int prefixMatch(const char* text, const char* keyword);

// text occurs anywhere in the length bytes (an empty text always does).
bool contains(const char* bytes, std::size_t length, const char* text);

// Value of the first run of decimal digits that makes a non-zero number,
// modulo 2^32; 0 when there is none.
uint32_t firstNumber(const char* text);

// Up to length characters of text from the 1-based position start.
std::string substring(const char* text, long start, long length);

// Replaces the first occurrences of pattern (all of them when *limit is zero
// or negative, or limit is null) by replacement. On return *limit holds the
// number of replacements made, or -1 when the result could not be built
// ("Not enough memory" on standard error, no result). pattern must not be
// empty (no result then either).
std::optional<std::string> replaceOccurrences(const std::string& text, const char* pattern,
                                              const char* replacement, int* limit);

// The body of a PostScript string literal that stands for text exactly:
// backslash and both parentheses get a backslash, control characters (and DEL)
// an octal escape. Written between "(" and ")", it cannot end the string early
// or run PostScript of its own.
std::string postScriptStringBody(std::string_view text);

#endif
