#include "sheets/output_chunk.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OutputChunkTest, TextsLandAtTheirOwnPlaces) {
    struct Insert {
        long offset;
        InsertRank rank;
        const char* text;
    };
    struct Case {
        std::vector<Insert> inserts;
        const char* expected;
    };
    const std::string chunk = "0123456789";
    const InsertRank front = InsertRank::kFrontCoverEnd;
    const InsertRank insert = InsertRank::kInsertSheet;
    const InsertRank back = InsertRank::kBackCover;
    const Case cases[] = {
        {{{3, back, "B"}}, "012B3456789"},
        // Later places first, or earlier ones first: the same output.
        {{{7, insert, "<I>"}, {2, front, "<F>"}}, "01<F>23456<I>789"},
        {{{2, front, "<F>"}, {7, insert, "<I>"}}, "01<F>23456<I>789"},
        // At one place: front cover end, then insert, then back cover,
        // whatever order they come in; equal ranks keep their order.
        {{{5, back, "B"}, {5, insert, "I"}, {5, front, "F"}, {5, insert, "J"}}, "01234FIJB56789"},
        // -1 is the start of the chunk; the chunk's end takes texts too.
        {{{-1, front, "F"}, {0, back, "B"}, {10, insert, "E"}, {12, insert, "X"}},
         "FB0123456789EX"},
    };
    for (const Case& c : cases) {
        OutputChunk output;
        resetOutputChunk(output, chunk.data(), chunk.size());
        std::size_t total = 0;
        for (const Insert& insertion : c.inserts) {
            insertText(output, insertion.offset, insertion.rank, insertion.text);
            total += std::string(insertion.text).size();
        }
        EXPECT_EQ(output.text, c.expected);
        EXPECT_EQ(insertedLength(output), total);
    }
}

TEST(OutputChunkTest, ChunkBytesAreKeptWhole) {
    const std::string chunk("a\0b\xff\n", 5);
    OutputChunk output;
    resetOutputChunk(output, chunk.data(), chunk.size());
    insertText(output, 2, InsertRank::kBackCover, std::string("x\0y", 3));
    EXPECT_EQ(output.text, std::string("a\0x\0yb\xff\n", 8));
}

}  // namespace
