/*
 * Recognises the job's page and trailer comments one line at a time. A page comment yields its
 * ordinal, taken from the last field. The caller passes an embedded-document depth through
 * trackEmbeddedDocument, and isPageOrTrailerMarker counts a marker only at depth 0.
 */
#include "dsc_comments.h"

#include "text_helpers.h"

namespace {

bool isFieldBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

long pageCommentOrdinal(const char* line, std::size_t length) {
    if (!beginsWith(line, length, "%%Page:")) {
        return -1;
    }
    std::size_t end = length;
    // Trailing CR, LF and blanks are dropped first, so in "%%Page: 7 007 \t\n" the scan ends after
    // the last 7.
    while (end > 0 && (isLineEnd(line[end - 1]) || isFieldBlank(line[end - 1]))) {
        --end;
    }
    std::size_t start = end;
    while (start > 0 && line[start - 1] >= '0' && line[start - 1] <= '9') {
        --start;
    }
    // The digits must be a whole field of their own, after the keyword.
    const std::size_t keywordLength = sizeof "%%Page:" - 1;
    // The check start <= keywordLength rejects "%%Page:1", where the digits begin right after the
    // colon. A non-blank just before the digits rejects "%%Page: (x)1".
    if (start == end || start <= keywordLength || !isFieldBlank(line[start - 1])) {
        return -1;
    }
    long ordinal = 0;
    for (std::size_t i = start; i < end; ++i) {
        ordinal = ordinal * 10 + (line[i] - '0');
        if (ordinal > kMaxPageOrdinal) {
            return -1;
        }
    }
    return ordinal;
}

bool isTrailerComment(const char* line, std::size_t length) {
    return beginsWith(line, length, "%%Trailer");
}

void trackEmbeddedDocument(int& depth, const char* line, std::size_t length) {
    if (beginsWith(line, length, "%%BeginDocument")) {
        ++depth;
    } else if (beginsWith(line, length, "%%EndDocument") && depth > 0) {
        --depth;
    }
}

bool isPageOrTrailerMarker(int depth, const char* line, std::size_t length) {
    return depth == 0 &&
           (pageCommentOrdinal(line, length) >= 0 || isTrailerComment(line, length));
}
