// The page stream scanner: streams the rest of the job after the setup
// section and places cover, insert and interleave sheets between its pages.
#ifndef ORBFILTER_SHEETS_PAGE_STREAM_SCANNER_H
#define ORBFILTER_SHEETS_PAGE_STREAM_SCANNER_H

#include "output_pass.h"

#include <cstddef>

// Size of a chunk buffer; a chunk read from the spool file holds at most
// kChunkSize - 1 bytes.
constexpr std::size_t kChunkSize = 4096;

// Writes firstChunk (firstChunkLength bytes: what the setup stage left
// unwritten, then the bytes the driver read right after it) and the rest of
// pass.spool to pass.output, with the sheets the settings ask for.
// pass.settings is read and changed in place. Returns false when the output
// reports a write error or the spool file a read error.
bool processPages(OutputPass& pass, const char* firstChunk, std::size_t firstChunkLength);

#endif
