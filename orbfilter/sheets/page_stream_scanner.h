// The page stream scanner: streams the rest of the job after the setup
// section and places cover, insert and interleave sheets between its pages.
#ifndef ORBFILTER_SHEETS_PAGE_STREAM_SCANNER_H
#define ORBFILTER_SHEETS_PAGE_STREAM_SCANNER_H

#include "job_settings.h"

#include <cups/file.h>

#include <cstddef>

// Size of a chunk buffer; a chunk holds at most kChunkSize - 1 bytes and a NUL.
constexpr std::size_t kChunkSize = 4096;

// Writes firstChunk (firstChunkLength bytes, read by the caller right after
// the "%%EndSetup" line, followed by a NUL) and the rest of input to output,
// with the sheets the settings ask for. settings is read and changed in
// place. gammaBlock is the brightness/contrast block (possibly empty).
// Returns false when output reports a write error.
bool processPages(const char* firstChunk, std::size_t firstChunkLength, const char* gammaBlock,
                  JobSettings& settings, cups_file_t* input, cups_file_t* output);

#endif
