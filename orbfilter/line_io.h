// Line-by-line reading and writing of the job, by length, so that every byte
// (NUL bytes and binary sections included) passes through unchanged.
#ifndef ORBFILTER_LINE_IO_H
#define ORBFILTER_LINE_IO_H

#include <cups/file.h>

#include <cstddef>

// A line of the job: up to kLineBufferSize - 1 bytes. Longer lines arrive as
// consecutive pieces, each handled like a line of its own; written back one
// after the other they give the whole line.
constexpr std::size_t kLineBufferSize = 8192;

struct Line {
    char data[kLineBufferSize];  // the bytes, followed by a NUL that length does not count
    std::size_t length = 0;      // bytes of the line, line end included
};

// How a stage of the output pass ended.
enum class StageOutcome {
    kEndLine,      // the stage reached its end line (see each stage for whether it is written)
    kEndOfInput,   // the spool file ended inside the stage; later stages find no line
    kWriteFailed,  // the output reported a write error; the job has failed
};

// Reads the next line (or piece of a long line) into line. A line ends after
// a line feed, a carriage return, or a carriage return and line feed. Returns
// false at the end of the input (or on a read error), with line empty.
bool readLine(cups_file_t* input, Line& line);

// A reader that gives the same lines (and pieces of long lines) as readLine,
// from a large block buffer its caller fills, for a pass over a whole job:
// scanning it this way costs a fraction of reading it line by line.
constexpr std::size_t kBlockReaderSize = 65536;

struct BlockLineReader {
    char buffer[kBlockReaderSize];
    std::size_t start = 0;  // first byte not yet handed out
    std::size_t end = 0;    // end of the bytes given
    bool ended = false;     // no more bytes will come
};

// appendBlockBytes takes as many of the bytes as fit and returns how many;
// takeBlockLine points data at the next line (length bytes, line end
// included, valid until the next call) once it is certain to be whole (set
// ended when no more bytes will come, to have the last ones).
std::size_t appendBlockBytes(BlockLineReader& reader, const char* bytes, std::size_t length);
bool takeBlockLine(BlockLineReader& reader, const char*& data, std::size_t& length);

// Sets line to a copy of text (cut at the buffer).
void setLine(Line& line, const char* text);

// Write helpers; each returns false when the output reports an error.
bool writeBytes(cups_file_t* output, const char* bytes, std::size_t length);
bool writeLine(cups_file_t* output, const Line& line);
bool writeText(cups_file_t* output, const char* text);
bool writeFormatted(cups_file_t* output, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Writes current, then copies lines until one begins with keyword (in the
// sense of lineBeginsWith); that line is left in current, not written, and
// the result is kEndLine. At the end of the input the result is kEndOfInput.
StageOutcome copyLinesUntil(cups_file_t* input, cups_file_t* output, Line& current,
                            const char* keyword);

// The line begins with keyword (see beginsWith in text_helpers.h).
bool lineBeginsWith(const Line& line, const char* keyword);

// The whole line, line end included, equals text.
bool lineEquals(const Line& line, const char* text);

// text occurs anywhere in the line.
bool lineContains(const Line& line, const char* text);

#endif
