/*
 * Builds each pass's window (the chunk, a capped look-ahead and the markers scanChunkMarkers
 * finds) and answers the sheet steps' marker searches from it, so loadWindow must run before any
 * search of a pass.
 */
#include "sheets/page_window.h"

#include <algorithm>

void loadWindow(PageWindow& window, const char* chunk, std::size_t length, const char* next,
                std::size_t nextLength, bool inputEndsAfterNext) {
    std::size_t lookahead = std::min(nextLength, kLookaheadSize);
    window.text.assign(chunk, length);
    window.text.append(next, lookahead);
    window.chunkLength = length;
    // The window ends the input only when all of next fit in the look-ahead; a cut look-ahead
    // leaves bytes beyond the window.
    bool windowEndsInput = inputEndsAfterNext && lookahead == nextLength;
    scanChunkMarkers(window.carry, window.text.data(), window.text.size(), length, windowEndsInput,
                     window.markers);
}

namespace {

long findOrdinal(const PageWindow& window, long ordinal) {
    for (const Marker& marker : window.markers) {
        if (marker.ordinal == ordinal) {
            return static_cast<long>(marker.position);
        }
    }
    return kNoMarker;
}

}  // namespace

long findPageMarker(const PageWindow& window, long ordinal) {
    return ordinal > 0 ? findOrdinal(window, ordinal) : kNoMarker;
}

long findTrailerMarker(const PageWindow& window) {
    return findOrdinal(window, kTrailerOrdinal);
}

bool markerActionable(const PageWindow& window, long position) {
    // A kNoMarker result (-1) fails the first test, so a search result can be passed in directly.
    return position >= 0 && static_cast<std::size_t>(position) <= window.chunkLength;
}
