/*
 * Tests ordinal parsing on labelled, ranged, zero-padded and malformed page comments. Also tests
 * the depth-aware marker check over nested embedded documents. In that test each line is checked
 * against the depth before it and only then passed to the depth tracker.
 */
#include "dsc_comments.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

long ordinal(const std::string& line) {
    return pageCommentOrdinal(line.data(), line.size());
}

TEST(DscCommentsTest, PageOrdinalIsTheLastField) {
    struct Case {
        std::string line;
        long expected;
    };
    const Case cases[] = {
        {"%%Page: 1 1\n", 1},
        {"%%Page: 2 2\r\n", 2},
        {"%%Page: (T-1) 1\n", 1},     // labelled pages
        {"%%Page: (i) 3\n", 3},
        {"%%Page: 3 1\n", 1},         // a page range: label 3, first page of the job
        {"%%Page: 1 10\n", 10},
        {"%%Page: 7 007 \t\n", 7},    // leading zeros, trailing blanks
        {"%%Page: 5", 5},             // last line without line end
        {"%%Page: 2147483647 2147483647\n", 2147483647},
        {"%%Page: 1 2147483648\n", -1},
        {"%%Page: 1 1a\n", -1},
        {"%%Page: 1 -1\n", -1},
        {"%%Page: (x)1\n", -1},       // digits glued to the label
        {"%%Page:1\n", -1},
        {"%%Page: \n", -1},
        {"%%Pages: 4\n", -1},         // another comment
        {"%%PageTrailer\n", -1},
        {"x%%Page: 1 1\n", -1},
        {"%%Page", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ordinal(c.line), c.expected) << c.line;
    }
    // The explicit length reaches past the embedded NUL. Only the last field counts, so the
    // ordinal is still 4.
    const char withNul[] = "%%Page: \0 4\n";
    EXPECT_EQ(pageCommentOrdinal(withNul, sizeof withNul - 1), 4);
}

TEST(DscCommentsTest, MarkersOutsideEmbeddedDocuments) {
    const char* lines[] = {
        "%%Page: 1 1\n",        // 0: the job's page
        "%%BeginDocument: a\n",  // 1
        "%%Page: 1 1\n",        // 2: the embedded document's
        "%%BeginDocument: b\n",  // 3
        "%%EndDocument\n",       // 4
        "%%Trailer\n",           // 5: still inside a
        "%%EndDocument\n",       // 6
        "%%Trailer\n",           // 7: the job's
        "%%EndDocument\n",       // 8: unbalanced, ignored
        "%%Page: 2 2\n",        // 9
    };
    const bool expected[] = {true, false, false, false, false, false, false, true, false, true};
    int depth = 0;
    for (std::size_t i = 0; i < sizeof lines / sizeof lines[0]; ++i) {
        const std::size_t length = std::strlen(lines[i]);
        // The marker check runs before trackEmbeddedDocument because depth must be the one before
        // the line. Entry 8's unbalanced end leaves depth at 0, so entry 9 still counts.
        EXPECT_EQ(isPageOrTrailerMarker(depth, lines[i], length), expected[i]) << i;
        trackEmbeddedDocument(depth, lines[i], length);
    }
    EXPECT_EQ(depth, 0);
    // A line shorter than "%%Trailer" is not a trailer comment.
    EXPECT_TRUE(isTrailerComment("%%Trailer", 9));
    EXPECT_FALSE(isTrailerComment("%%Trai", 6));
}

}  // namespace
