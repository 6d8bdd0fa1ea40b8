// The output of one chunk: the chunk's bytes with the sheet texts inserted
// at the places of their markers. Texts are placed by their position in the
// window, so each lands at its own marker whatever was inserted before it
// elsewhere in the chunk.
#ifndef ORBFILTER_SHEETS_OUTPUT_CHUNK_H
#define ORBFILTER_SHEETS_OUTPUT_CHUNK_H

#include <cstddef>
#include <string>
#include <vector>

// Order of texts inserted at one and the same place: the front cover is
// ended first, an insert sheet is opened or closed next (so that its closing
// restores the body medium), and the back cover selects its medium last.
enum class InsertRank {
    kFrontCoverEnd = 0,
    kInsertSheet = 1,
    kBackCover = 2,
};

struct OutputChunk {
    struct Insertion {
        std::size_t position;  // window position the text stands before
        InsertRank rank;
        std::size_t length;
    };
    std::string text;  // the chunk with every text inserted so far
    std::vector<Insertion> insertions;
};

// Starts the output of a chunk of length bytes.
void resetOutputChunk(OutputChunk& output, const char* chunk, std::size_t length);

// Inserts text before the chunk byte at window position offset (clamped to
// the chunk; -1 means the start of the chunk), after the texts already
// inserted before that byte with the same or a lower rank.
void insertText(OutputChunk& output, long offset, InsertRank rank, const std::string& text);

// Bytes inserted into the chunk so far.
std::size_t insertedLength(const OutputChunk& output);

#endif
