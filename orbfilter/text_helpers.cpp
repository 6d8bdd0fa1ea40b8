/*
 * Small text helpers that never fail hard: bounded C-string copy and append that cut and report
 * whether the source fit, number readers that saturate, byte searches, pattern replacement with an
 * optional cap, and PostScript string escaping. Their only shared state is the C locale
 * readDecimal creates on first use.
 */
#include "text_helpers.h"

#include <locale.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The C locale, so that "." is the decimal point whatever the environment says.
locale_t cLocale() {
    // Created once on first use; if newlocale fails, the null result stays cached and readDecimal
    // returns 0.0 for every input.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Octal escapes of PostScript strings have three digits.
constexpr int kOctalEscapeDigits = 3;

}  // namespace

int clampToInt(long long value) {
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

int clampToInt(double value) {
    // The negated tests send NaN to INT_MIN along with values at or below INT_MIN; e.g. 3e9 gives
    // INT_MAX and -2.7 gives -2.
    if (!(value > static_cast<double>(INT_MIN))) {
        return INT_MIN;
    }
    if (!(value < static_cast<double>(INT_MAX))) {
        return INT_MAX;
    }
    return static_cast<int>(value);  // cuts toward zero
}

bool copyText(char* destination, std::size_t capacity, const char* source) {
    if (capacity == 0) {
        // With no room even for a terminator, success only means there was nothing to copy;
        // destination is not touched.
        return source == nullptr || source[0] == '\0';
    }
    if (source == nullptr) {
        destination[0] = '\0';
        return true;
    }
    // strnlen reads at most capacity bytes, so an unterminated source longer than the buffer is
    // not overrun; e.g. capacity 4 and source "hello" copy "hel" and return false.
    std::size_t length = strnlen(source, capacity);
    bool fits = length < capacity;
    if (!fits) {
        length = capacity - 1;
    }
    std::memmove(destination, source, length);
    destination[length] = '\0';
    return fits;
}

bool appendText(char* destination, std::size_t capacity, const char* source) {
    if (capacity == 0) {
        return source == nullptr || source[0] == '\0';
    }
    std::size_t used = strnlen(destination, capacity);
    if (used >= capacity) {  // not terminated: end it at the capacity
        used = capacity - 1;
        destination[used] = '\0';
    }
    return copyText(destination + used, capacity - used, source);
}

int readInteger(const char* text) {
    const char* p = text;
    while (isBlank(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    long long value = 0;
    // Digits stop adding once value reaches INT_MAX+1, so a long digit run cannot overflow long
    // long and still clamps; e.g. "-99999999999" gives INT_MIN, "12abc" gives 12, "abc" gives 0.
    constexpr long long kSaturation = static_cast<long long>(INT_MAX) + 1;
    for (; isDigit(*p); ++p) {
        if (value < kSaturation) {
            value = value * 10 + (*p - '0');
        }
    }
    return clampToInt(negative ? -value : value);
}

double readDecimal(const char* text) {
    const char* p = text;
    while (isBlank(*p)) {
        ++p;
    }
    const char* start = p;
    if (*p == '+' || *p == '-') {
        ++p;
    }
    std::size_t digits = 0;
    for (; isDigit(*p); ++p) {
        ++digits;
    }
    if (*p == '.') {
        ++p;
        for (; isDigit(*p); ++p) {
            ++digits;
        }
    }
    // No digit before or after the point means no number: "", "+", "." and "e5" all give 0.0.
    if (digits == 0) {
        return 0.0;
    }
    // The exponent is taken only if a digit follows its sign; otherwise p stays on the e, so
    // "1.5e" is read as 1.5.
    if (*p == 'e' || *p == 'E') {
        const char* exponent = p + 1;
        if (*exponent == '+' || *exponent == '-') {
            ++exponent;
        }
        if (isDigit(*exponent)) {
            for (p = exponent; isDigit(*p); ++p) {
            }
        }
    }
    // Only the decimal form checked above is handed on, so neither hex
    // numbers nor "inf" or "nan" are read.
    std::string number(start, static_cast<std::size_t>(p - start));
    locale_t locale = cLocale();
    if (locale == static_cast<locale_t>(nullptr)) {
        return 0.0;
    }
    return strtod_l(number.c_str(), nullptr, locale);
}

float readFloat(const char* text) {
    double value = readDecimal(text);
    // Values beyond float's range become signed infinity; NaN cannot reach here, as readDecimal
    // only hands decimal digits to strtod_l.
    if (value > static_cast<double>(std::numeric_limits<float>::max())) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -static_cast<double>(std::numeric_limits<float>::max())) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

int prefixMatch(const char* text, const char* keyword) {
    return text != nullptr && keyword != nullptr &&
           beginsWith(text, std::strlen(text), keyword);
}

bool beginsWith(const char* bytes, std::size_t length, const char* keyword) {
    const std::size_t keywordLength = std::strlen(keyword);
    return length >= keywordLength && std::memcmp(bytes, keyword, keywordLength) == 0;
}

bool contains(const char* bytes, std::size_t length, const char* text) {
    const std::size_t textLength = std::strlen(text);
    if (textLength == 0) {
        return true;
    }
    return memmem(bytes, length, text, textLength) != nullptr;
}

// Skips leading non-digits, then reads the first digit run; e.g. "abc12x34" gives 12, and zeros
// alone do not end the search: "a0b7" gives 7.
uint32_t firstNumber(const char* text) {
    uint32_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (isDigit(*p)) {
            value = value * 10u + static_cast<uint32_t>(*p - '0');
        } else if (value != 0) {
            break;
        }
    }
    return value;
}

std::string substring(const char* text, long start, long length) {
    if (text == nullptr || length <= 0) {
        return std::string();
    }
    std::size_t textLength = std::strlen(text);
    // start counts from 1, and 1 or less begins at the first character; e.g. ("hello", 2, 3) gives
    // "ell" and ("hello", 4, 10) gives "lo".
    std::size_t offset = start > 1 ? static_cast<std::size_t>(start - 1) : 0;
    if (offset >= textLength) {
        return std::string();
    }
    std::size_t count = textLength - offset;
    if (static_cast<unsigned long>(length) < count) {
        count = static_cast<std::size_t>(length);
    }
    return std::string(text + offset, count);
}

std::optional<std::string> replaceOccurrences(const std::string& text, const char* pattern,
                                              const char* replacement, int* limit) {
    std::size_t patternLength = pattern != nullptr ? std::strlen(pattern) : 0;
    // An empty or null pattern, or a null replacement, is refused with *limit set to -1, the same
    // signal as a size failure.
    if (patternLength == 0 || replacement == nullptr) {
        if (limit != nullptr) {
            *limit = -1;
        }
        return std::nullopt;
    }
    std::size_t replacementLength = std::strlen(replacement);
    // A positive *limit caps the replacements; zero, negative or no limit replaces every match.
    int cap = (limit != nullptr && *limit > 0) ? *limit : 0;

    std::size_t count = 0;
    // Matches are counted left to right without overlap, since each search resumes after the last
    // match; e.g. "aa" in "aaaa" counts 2.
    for (std::size_t at = text.find(pattern, 0, patternLength);
         at != std::string::npos && (cap == 0 || count < static_cast<std::size_t>(cap));
         at = text.find(pattern, at + patternLength, patternLength)) {
        ++count;
    }

    // Size of the result, checked against overflow before anything is allocated.
    std::size_t size = text.size();
    bool sizeOk = true;
    if (replacementLength >= patternLength) {
        std::size_t growth = 0;
        sizeOk = !__builtin_mul_overflow(replacementLength - patternLength, count, &growth) &&
                 !__builtin_add_overflow(size, growth, &size);
    } else {
        size -= (patternLength - replacementLength) * count;  // at most the matched bytes
    }
    std::string result;
    if (sizeOk) {
        try {
            if (size > result.max_size()) {
                sizeOk = false;
            } else {
                result.reserve(size);
            }
        } catch (const std::bad_alloc&) {
            sizeOk = false;
        }
    }
    if (!sizeOk) {
        std::fputs("Not enough memory\n", stderr);
        if (limit != nullptr) {
            *limit = -1;
        }
        return std::nullopt;
    }

    // This pass re-finds exactly count matches by the same rule, so every find succeeds and at is
    // never npos.
    std::size_t from = 0;
    for (std::size_t done = 0; done < count; ++done) {
        std::size_t at = text.find(pattern, from, patternLength);
        result.append(text, from, at - from);
        result.append(replacement, replacementLength);
        from = at + patternLength;
    }
    result.append(text, from, std::string::npos);
    if (limit != nullptr) {
        *limit = static_cast<int>(count);
    }
    return result;
}

std::string postScriptStringBody(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char character : text) {
        const unsigned char code = static_cast<unsigned char>(character);
        // Backslash and parentheses get a backslash so the text stays one PostScript string
        // literal.
        if (character == '\\' || character == '(' || character == ')') {
            escaped += '\\';
            escaped += character;
        } else if (code < 0x20 || code == 0x7F) {
            char octal[kOctalEscapeDigits + 2];
            std::snprintf(octal, sizeof octal, "\\%03o", code);
            escaped += octal;
        } else {
            escaped += character;
        }
    }
    return escaped;
}
