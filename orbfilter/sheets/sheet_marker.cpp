/*
 * Maps a SheetMarker to a marker ordinal and returns the first window marker with that ordinal at
 * or after from, letting a later step pass markers that lie before where an earlier step acted.
 */
#include "sheets/sheet_marker.h"

long findSheetMarker(const PageWindow& window, const SheetMarker& marker, std::size_t from) {
    long ordinal;
    switch (marker.kind) {
        case SheetMarker::Kind::kPage:
            if (marker.page <= 0) {
                return kNoMarker;
            }
            ordinal = marker.page;
            break;
        case SheetMarker::Kind::kTrailer:
            ordinal = kTrailerOrdinal;
            break;
        default:
            return kNoMarker;
    }
    for (const Marker& found : window.markers) {
        if (found.ordinal == ordinal && found.position >= from) {
            return static_cast<long>(found.position);
        }
    }
    return kNoMarker;
}
