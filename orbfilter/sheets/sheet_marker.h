// What a sheet step waits for in the page stream: the comment of one page,
// or the trailer comment, found in a pass's window by the page stream's one
// marker rule.
#ifndef ORBFILTER_SHEETS_SHEET_MARKER_H
#define ORBFILTER_SHEETS_SHEET_MARKER_H

#include "sheets/page_window.h"

#include <cstddef>

struct SheetMarker {
    enum class Kind { kNone, kPage, kTrailer };
    Kind kind = Kind::kNone;
    long page = 0;
};

// Position of the first marker of that kind (and page) in the window at or
// after window position from, or kNoMarker.
long findSheetMarker(const PageWindow& window, const SheetMarker& marker, std::size_t from = 0);

#endif
