// Reading the spool file in chunks. libcups answers -1 both at the end of a
// file and on a read error, so the two are told apart by errno: a job whose
// spool file cannot be read must fail, never end early as if complete.
#ifndef ORBFILTER_SHEETS_CHUNK_READER_H
#define ORBFILTER_SHEETS_CHUNK_READER_H

#include <cups/file.h>

#include <cstddef>

// How a stream of the page pass ended.
enum class StreamOutcome {
    kCompleted,    // every byte of the spool file reached the output
    kWriteFailed,  // the output reported an error
    kReadFailed,   // the spool file reported an error
};

struct ChunkRead {
    std::size_t length = 0;  // bytes placed in the buffer
    bool ended = false;      // the input has no byte after these
    bool failed = false;     // the input reported an error; length bytes are still valid
};

// Fills buffer with up to capacity bytes, reading until it is full, the
// input ends or it fails. A read that returns fewer bytes than asked is
// therefore always the last one.
ChunkRead readChunkFrom(cups_file_t* input, char* buffer, std::size_t capacity);

// Copies every remaining byte of input to output.
StreamOutcome copyRemaining(cups_file_t* input, cups_file_t* output);

#endif
