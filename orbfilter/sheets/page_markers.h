// The job's page and trailer comments as the page pass finds them in a
// stream cut into chunks. A chunk boundary may fall anywhere, even inside a
// comment, so the marker rule of dsc_comments.h is applied to whole lines:
// where lines begin is carried from one chunk to the next, and so is the
// depth of embedded documents, whose comments are not the job's.
#ifndef ORBFILTER_SHEETS_PAGE_MARKERS_H
#define ORBFILTER_SHEETS_PAGE_MARKERS_H

#include <cstddef>
#include <vector>

// A DSC comment line holds at most this many bytes before its line end; a
// longer line is not a page or trailer comment.
constexpr std::size_t kMaxDscLineLength = 255;

// Bytes of the next chunk that the scan sees beyond the current one: enough
// for a whole comment line (with CR LF) that begins right at the chunk's end.
constexpr std::size_t kLookaheadSize = 512;
static_assert(kLookaheadSize >= kMaxDscLineLength + 2, "the look-ahead must hold a DSC line");

// The ordinal given to the trailer comment in a marker list.
constexpr long kTrailerOrdinal = 0;

struct Marker {
    std::size_t position = 0;  // offset of the comment's first byte in the window
    long ordinal = 0;          // page ordinal, or kTrailerOrdinal
};

// What the scan of one chunk hands to the next.
struct MarkerCarry {
    // The byte before the chunk: the job's start counts as a line end.
    bool previousWasLineFeed = true;
    bool previousWasCarriageReturn = false;
    int embeddedDepth = 0;  // open "%%BeginDocument" sections
};

// Finds the job's page and trailer comments that begin within the first
// chunkLength bytes of window or right at its end, in window order, and
// carries the line and embedded-document state past the chunk. The window
// holds the chunk followed by the look-ahead; windowEndsInput says that the
// input ends with the window (a last line then needs no line end).
void scanChunkMarkers(MarkerCarry& carry, const char* window, std::size_t windowLength,
                      std::size_t chunkLength, bool windowEndsInput, std::vector<Marker>& markers);

#endif
