#include "sheets/page_markers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Found {
    std::vector<Marker> markers;
    MarkerCarry carry;
};

Found scan(const std::string& window, std::size_t chunkLength, bool endsInput,
           MarkerCarry carry = MarkerCarry()) {
    Found found;
    scanChunkMarkers(carry, window.data(), window.size(), chunkLength, endsInput, found.markers);
    found.carry = carry;
    return found;
}

std::string describe(const std::vector<Marker>& markers) {
    std::string text;
    for (const Marker& marker : markers) {
        text += std::to_string(marker.position) + ":" + std::to_string(marker.ordinal) + " ";
    }
    return text;
}

// One window that is the whole rest of the job.
TEST(PageMarkersTest, MarkersOfAWholeJob) {
    const long kTrailer = kTrailerOrdinal;
    struct Case {
        std::string window;
        std::vector<Marker> expected;
    };
    const Case cases[] = {
        {"%%Page: 1 1\nx\n%%Page: 2 2\n%%Trailer\n", {{0, 1}, {14, 2}, {26, kTrailer}}},
        // Labels: the ordinal, the last field, counts.
        {"%%Page: (T-1) 1\n%%Page: (i) 3\r\n%%Page: 3 1 \n", {{0, 1}, {16, 3}, {31, 1}}},
        {"%%Page: 1 10\n%%Page: 1 01\n", {{0, 10}, {13, 1}}},
        {"%%Page: 1 1x\n%%Page:\n%%Page: a\n%%PageTrailer\n%%Pages: 3\n", {}},
        // Only at a line start: not inside page text.
        {"x %%Page: 1 1\n(%%Page: 2 2) show\n", {}},
        // Carriage returns end lines too, alone or before a line feed.
        {"a\r%%Page: 1 1\r\n%%Page: 2 2\r%%Trailer\r", {{2, 1}, {15, 2}, {27, kTrailer}}},
        // Embedded documents, nested; their comments are not the job's.
        {"%%BeginDocument: a\n%%Page: 1 1\n%%BeginDocument: b\n%%Trailer\n%%EndDocument\n"
         "%%Page: 1 1\n%%EndDocument\n%%Page: 1 1\n%%EndDocument\n%%Page: 2 2\n",
         {{100, 1}, {126, 2}}},
        // The last line needs no line end when the input ends with it.
        {"%%Page: 1 1\n%%Trailer", {{0, 1}, {12, kTrailer}}},
        // A line longer than a DSC line is no comment of the job.
        {std::string("%%Page: ") + std::string(250, 'x') + " 1\n%%Page: 2 2\n", {{261, 2}}},
    };
    for (const Case& c : cases) {
        Found found = scan(c.window, c.window.size(), true);
        EXPECT_EQ(describe(found.markers), describe(c.expected)) << c.window;
    }
}

TEST(PageMarkersTest, ChunkEndAndLookahead) {
    // A marker that begins right at the chunk's end is found; one beyond it
    // is left for the next chunk.
    std::string window = "abc\n%%Page: 2 2\n%%Page: 3 3\n";
    EXPECT_EQ(describe(scan(window, 4, false).markers), "4:2 ");
    EXPECT_EQ(describe(scan(window, 3, false).markers), "");
    // A marker whose line end lies beyond the window is not decided unless
    // the input ends with the window: "%%Page: 1" may go on as "%%Page: 10".
    EXPECT_EQ(describe(scan("x\n%%Page: 1 1", 2, false).markers), "");
    EXPECT_EQ(describe(scan("x\n%%Page: 1 1", 2, true).markers), "2:1 ");
}

TEST(PageMarkersTest, CarryAcrossChunks) {
    // The line state after a chunk: a chunk ending inside a line hides a
    // comment-like text at the next chunk's start.
    Found inside = scan("abc%%Page: 1 1\n", 3, false);
    EXPECT_FALSE(inside.carry.previousWasLineFeed);
    EXPECT_EQ(describe(scan("%%Page: 1 1\n", 12, true, inside.carry).markers), "");

    Found afterLineFeed = scan("abc\n%%Page: 1 1\n", 4, false);
    EXPECT_EQ(describe(afterLineFeed.markers), "4:1 ");
    EXPECT_EQ(describe(scan("%%Page: 1 1\n", 12, true, afterLineFeed.carry).markers), "0:1 ");

    // A carriage return ends a line unless a line feed follows it.
    Found afterReturn = scan("abc\r", 4, false);
    EXPECT_EQ(describe(scan("%%Page: 1 1\n", 12, true, afterReturn.carry).markers), "0:1 ");
    EXPECT_EQ(describe(scan("\n%%Page: 1 1\n", 13, true, afterReturn.carry).markers), "1:1 ");

    // The embedded-document depth goes on across chunks; a line that begins
    // right at the chunk's end is counted by the next chunk.
    Found opened = scan("%%BeginDocument: x\n%%Page: 1 1\n", 19, false);
    EXPECT_EQ(opened.carry.embeddedDepth, 1);
    EXPECT_EQ(describe(opened.markers), "");
    Found still = scan("%%Page: 1 1\n%%EndDocument\n", 12, false, opened.carry);
    EXPECT_EQ(describe(still.markers), "");
    EXPECT_EQ(still.carry.embeddedDepth, 1);
    Found closed = scan("%%EndDocument\n%%Page: 1 1\n", 26, true, still.carry);
    EXPECT_EQ(closed.carry.embeddedDepth, 0);
    EXPECT_EQ(describe(closed.markers), "14:1 ");
}

}  // namespace
