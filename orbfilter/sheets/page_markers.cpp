#include "sheets/page_markers.h"

#include "dsc_comments.h"

#include <algorithm>
#include <cstring>

namespace {

bool isLineEndByte(char c) {
    return c == '\n' || c == '\r';
}

// A line begins at position when the byte before it ends a line: a line
// feed, or a carriage return not followed by a line feed.
bool beginsLine(const MarkerCarry& carry, const char* window, std::size_t position) {
    if (position == 0) {
        return carry.previousWasLineFeed || (carry.previousWasCarriageReturn && window[0] != '\n');
    }
    return isLineEndByte(window[position - 1]);
}

}  // namespace

void scanChunkMarkers(MarkerCarry& carry, const char* window, std::size_t windowLength,
                      std::size_t chunkLength, bool windowEndsInput, std::vector<Marker>& markers) {
    markers.clear();
    chunkLength = std::min(chunkLength, windowLength);
    // Every comment begins with "%": only those bytes can start a marker.
    std::size_t searchEnd = std::min(chunkLength + 1, windowLength);
    std::size_t position = 0;
    while (position < searchEnd) {
        const void* found = std::memchr(window + position, '%', searchEnd - position);
        if (found == nullptr) {
            break;
        }
        position = static_cast<std::size_t>(static_cast<const char*>(found) - window);
        if (!beginsLine(carry, window, position)) {
            ++position;
            continue;
        }
        // The line up to its end, if the end lies within a DSC line's length.
        std::size_t limit = std::min(windowLength, position + kMaxDscLineLength + 1);
        std::size_t end = position;
        while (end < limit && !isLineEndByte(window[end])) {
            ++end;
        }
        bool whole = end < limit || (end == windowLength && windowEndsInput &&
                                     end - position <= kMaxDscLineLength);
        const char* line = window + position;
        std::size_t lineLength = end - position;
        if (whole && carry.embeddedDepth == 0) {
            long ordinal = pageCommentOrdinal(line, lineLength);
            if (ordinal > 0) {
                markers.push_back({position, ordinal});
            } else if (isTrailerComment(line, lineLength)) {
                markers.push_back({position, kTrailerOrdinal});
            }
        }
        // A line that begins right at the chunk's end belongs to the next
        // chunk, which counts it for the embedded documents.
        if (position < chunkLength) {
            trackEmbeddedDocument(carry.embeddedDepth, line, lineLength);
        }
        position = end;
    }
    if (chunkLength > 0) {
        carry.previousWasLineFeed = window[chunkLength - 1] == '\n';
        carry.previousWasCarriageReturn = window[chunkLength - 1] == '\r';
    }
}
