/*
 * Inserts texts into one chunk's output and records each insertion, so that later texts can be
 * shifted past earlier ones.
 */
#include "sheets/output_chunk.h"

void resetOutputChunk(OutputChunk& output, const char* chunk, std::size_t length) {
    output.text.assign(chunk, length);
    output.insertions.clear();
}

void insertText(OutputChunk& output, long offset, InsertRank rank, const std::string& text) {
    std::size_t chunkLength = output.text.size() - insertedLength(output);
    std::size_t position = offset < 0 ? 0 : static_cast<std::size_t>(offset);
    if (position > chunkLength) {
        position = chunkLength;
    }
    std::size_t outputOffset = position;
    for (const OutputChunk::Insertion& earlier : output.insertions) {
        // A text counts when it stands before this place, or at it with no higher rank, so ties
        // keep insertion order. In "abcd", X at 2 rank 2 gives "abXcd"; Y at 2 rank 0 then gives
        // "abYXcd".
        if (earlier.position < position || (earlier.position == position && earlier.rank <= rank)) {
            outputOffset += earlier.length;
        }
    }
    output.text.insert(outputOffset, text);
    output.insertions.push_back({position, rank, text.size()});
}

std::size_t insertedLength(const OutputChunk& output) {
    std::size_t total = 0;
    for (const OutputChunk::Insertion& insertion : output.insertions) {
        total += insertion.length;
    }
    return total;
}
