// The window of one pass of the page stream: the current chunk followed by
// the first bytes of the next one, and the job's page and trailer comments
// that begin in the chunk. Every marker search of the sheet steps asks it.
#ifndef ORBFILTER_SHEETS_PAGE_WINDOW_H
#define ORBFILTER_SHEETS_PAGE_WINDOW_H

#include "sheets/page_markers.h"

#include <cstddef>
#include <string>
#include <vector>

// A window position that holds no marker.
constexpr long kNoMarker = -1;

struct PageWindow {
    std::string text;             // the chunk, then the look-ahead
    std::size_t chunkLength = 0;  // bytes of the chunk itself
    std::vector<Marker> markers;  // markers that begin in the chunk or right at its end
    MarkerCarry carry;            // line and embedded-document state at the next chunk
};

// Makes the window of the next pass: chunk (length bytes) followed by up to
// kLookaheadSize bytes of next (nextLength bytes), and finds its markers.
// inputEndsAfterNext says that nothing follows next in the input.
void loadWindow(PageWindow& window, const char* chunk, std::size_t length, const char* next,
                std::size_t nextLength, bool inputEndsAfterNext);

// Position of the first comment of page ordinal in the window, or kNoMarker.
long findPageMarker(const PageWindow& window, long ordinal);

// Position of the first trailer comment in the window, or kNoMarker.
long findTrailerMarker(const PageWindow& window);

// A marker found at position is acted on in this pass: it begins within the
// chunk or right at its end, so a text put before it lands in this chunk.
bool markerActionable(const PageWindow& window, long position);

#endif
