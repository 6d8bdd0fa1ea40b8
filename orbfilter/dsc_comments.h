// The DSC comments that mark where the job's pages and trailer begin, as
// every stage after the setup section recognises them. Producers label their
// pages freely ("%%Page: (T-1) 1", "%%Page: iv 4", "%%Page: 3 1" after a page
// range), so a page is known by its ordinal, the comment's last field.
#ifndef ORBFILTER_DSC_COMMENTS_H
#define ORBFILTER_DSC_COMMENTS_H

#include <cstddef>

// Largest page ordinal the filter acts on.
constexpr long kMaxPageOrdinal = 2147483647;

// The ordinal of a page comment line: the line (length bytes, line end
// included or not) begins with "%%Page:" and its last blank-separated field,
// without trailing CR, LF or blanks, is all decimal digits (leading zeros
// allowed) and at most kMaxPageOrdinal. Returns -1 for any other line.
long pageCommentOrdinal(const char* line, std::size_t length);

// The line begins with "%%Trailer".
bool isTrailerComment(const char* line, std::size_t length);

// Follows embedded documents: "%%BeginDocument" opens one and "%%EndDocument"
// closes the innermost; page and trailer comments inside one belong to the
// embedded document, not to the job. depth never goes below 0.
void trackEmbeddedDocument(int& depth, const char* line, std::size_t length);

// A page comment (any ordinal) or trailer comment of the job itself: depth is
// the embedded-document depth before this line.
bool isPageOrTrailerMarker(int depth, const char* line, std::size_t length);

#endif
