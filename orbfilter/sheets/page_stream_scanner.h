// The page stream scanner: streams the rest of the job after the setup
// section in chunks and places cover, insert and interleave sheets between
// its pages, before the job's page comments and its trailer comment.
#ifndef ORBFILTER_SHEETS_PAGE_STREAM_SCANNER_H
#define ORBFILTER_SHEETS_PAGE_STREAM_SCANNER_H

#include "output_pass.h"
#include "sheets/chunk_reader.h"
#include "sheets/covers.h"
#include "sheets/interleave_sheets.h"
#include "sheets/output_chunk.h"
#include "sheets/page_inserts.h"
#include "sheets/page_window.h"

#include <cstddef>

// Size of a chunk buffer; a chunk read from the spool file holds at most
// kChunkSize - 1 bytes.
constexpr std::size_t kChunkSize = 4096;
constexpr std::size_t kChunkReadSize = kChunkSize - 1;

// Everything one call of processPages keeps between its passes. Memory is
// bounded by two chunks, the window and the output chunk with its texts.
struct PageStreamState {
    char chunks[2][kChunkSize];  // the chunk being processed and the one read ahead
    int nextIndex = 0;           // which of chunks holds the one read ahead
    std::size_t nextLength = 0;  // bytes read ahead
    bool inputEnded = false;     // nothing follows the chunk read ahead
    bool firstChunkPending = true;
    int parityBase = 0;  // body pages counted at the last forced new sheet
    PageWindow window;
    OutputChunk output;
    CoverState cover;

    // Insert and interleave sheets.
    InsertJob insertJob;
    InsertState inserts;
    long frontCoverPages = 0;  // pages printed on the front cover get no insert
    InterleaveState interleave;
};

// Writes firstChunk (firstChunkLength bytes: what the setup stage left
// unwritten, then the bytes the driver read right after it) and the rest of
// pass.spool to pass.output, with the sheets the settings ask for.
// pass.settings is read and changed in place. When nothing follows the setup
// section, nothing at all is written.
StreamOutcome processPages(OutputPass& pass, const char* firstChunk, std::size_t firstChunkLength);

#endif
