/*
 * Reads a job line by line, either from a CUPS file with readLine or from a buffer the caller
 * fills with appendBlockBytes and then drains with takeBlockLine, and writes bytes back through
 * write helpers that check the result. Each line is tracked by its length, so NUL bytes pass
 * through. A Line holds the bytes plus a trailing NUL. copyLinesUntil joins reading and writing
 * and leaves the stop line in current for the next stage. In the block reader, start and end bound
 * the bytes not yet handed out, and every append first moves them to the front of the buffer.
 */
#include "line_io.h"

#include "text_helpers.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Formatted text up to this size is composed on the stack; longer text on the heap.
constexpr std::size_t kFormatBufferSize = 1024;

}  // namespace

bool readLine(cups_file_t* input, Line& line) {
    // cupsFileGetLine keeps the CR, LF or CR LF in the bytes it returns, so length counts the line
    // end; it returns 0 at end of input or on error.
    line.length = cupsFileGetLine(input, line.data, sizeof line.data);
    if (line.length >= sizeof line.data) {  // cannot happen; keeps the terminator in the buffer
        line.length = sizeof line.data - 1;
    }
    // The NUL lets data be read as a C string without being counted; at end of input it leaves
    // data empty.
    line.data[line.length] = '\0';
    return line.length > 0;
}

namespace {

// Moves the bytes not yet handed out to the front of the buffer.
void compactBlock(BlockLineReader& reader) {
    // The caller keeps start <= end, so kept is the count of bytes still owed to the caller.
    const std::size_t kept = reader.end - reader.start;
    // The source and destination may overlap, so this needs memmove rather than memcpy.
    std::memmove(reader.buffer, reader.buffer + reader.start, kept);
    reader.start = 0;
    reader.end = kept;
}

}  // namespace

std::size_t appendBlockBytes(BlockLineReader& reader, const char* bytes, std::size_t length) {
    // Compacting first puts all free room after end; for example start 60000 and end 62000 move
    // 2000 bytes to the front, leaving 63536 bytes of room.
    compactBlock(reader);
    const std::size_t room = sizeof reader.buffer - reader.end;
    // Fewer bytes than offered are taken when room runs short, and the caller must offer the rest
    // again after draining lines.
    const std::size_t taken = length < room ? length : room;
    std::memcpy(reader.buffer + reader.end, bytes, taken);
    reader.end += taken;
    return taken;
}

bool takeBlockLine(BlockLineReader& reader, const char*& data, std::size_t& length) {
    // A line is certain once a whole line's room is there, or at the end.
    if (reader.end - reader.start < kLineBufferSize && !reader.ended) {
        return false;
    }
    const std::size_t available = reader.end - reader.start;
    if (available == 0) {
        return false;
    }
    const char* begin = reader.buffer + reader.start;
    // As with readLine, a piece without line end holds at most
    // kLineBufferSize - 2 bytes (room is kept for a CR LF pair); a longer
    // line comes in pieces.
    const std::size_t window = available < kLineBufferSize - 2 ? available : kLineBufferSize - 2;
    // The line feed is looked for only inside the window, so no line or piece exceeds
    // kLineBufferSize - 2 bytes before its line end.
    const char* lineFeed = static_cast<const char*>(std::memchr(begin, '\n', window));
    const std::size_t searched = lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - begin) : window;
    // A carriage return is looked for only before the line feed, so whichever line end comes first
    // decides where the line ends.
    const char* carriageReturn = static_cast<const char*>(std::memchr(begin, '\r', searched));
    // With no line end in the window, a piece of window bytes is returned; 10000 bytes without a
    // line end give a first piece of 8190.
    std::size_t lineLength = window;
    if (carriageReturn != nullptr) {
        lineLength = static_cast<std::size_t>(carriageReturn - begin) + 1;
        // A line feed right after the carriage return joins the line even just past the window: a
        // CR at 8189 and an LF at 8190 give 8191 bytes.
        if (lineLength < available && begin[lineLength] == '\n') {
            ++lineLength;
        }
    } else if (lineFeed != nullptr) {
        lineLength = searched + 1;
    }
    data = begin;
    length = lineLength;
    // Advancing start hands the bytes out, but they stay in place until the next append compacts
    // the buffer.
    reader.start += lineLength;
    return true;
}

void setLine(Line& line, const char* text) {
    std::size_t length = std::strlen(text);
    // Text is cut to 8191 bytes so the NUL still fits.
    if (length >= sizeof line.data) {
        length = sizeof line.data - 1;
    }
    std::memcpy(line.data, text, length);
    line.data[length] = '\0';
    line.length = length;
}

bool writeBytes(cups_file_t* output, const char* bytes, std::size_t length) {
    // Zero bytes need no write call and count as success.
    if (length == 0) {
        return true;
    }
    ssize_t written = cupsFileWrite(output, bytes, length);
    // A short write counts as a failure just like an error.
    return written >= 0 && static_cast<std::size_t>(written) == length;
}

bool writeLine(cups_file_t* output, const Line& line) {
    return writeBytes(output, line.data, line.length);
}

bool writeText(cups_file_t* output, const char* text) {
    return writeBytes(output, text, std::strlen(text));
}

bool writeFormatted(cups_file_t* output, const char* format, ...) {
    char buffer[kFormatBufferSize];
    va_list arguments;
    va_start(arguments, format);
    // needed is the full length without the NUL, even when the text was cut to fit the buffer.
    int needed = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (needed < 0) {
        return false;
    }
    std::size_t length = static_cast<std::size_t>(needed);
    if (length < sizeof buffer) {
        return writeBytes(output, buffer, length);
    }
    // For a 5000-character result this makes a 5001-byte string; va_start runs again because the
    // first vsnprintf used up the arguments.
    std::string large(length + 1, '\0');
    va_start(arguments, format);
    int again = std::vsnprintf(&large[0], large.size(), format, arguments);
    va_end(arguments);
    // The second pass must give the same length, or the text is not written.
    if (again < 0 || static_cast<std::size_t>(again) != length) {
        return false;
    }
    return writeBytes(output, large.data(), length);
}

StageOutcome copyLinesUntil(cups_file_t* input, cups_file_t* output, Line& current,
                            const char* keyword) {
    // The line held in current is written first, because it is the previous stage's end line and
    // this stage's first line.
    if (!writeLine(output, current)) {
        return StageOutcome::kWriteFailed;
    }
    // When input ends, readLine leaves current empty, so no stale line remains for later stages.
    while (readLine(input, current)) {
        if (lineBeginsWith(current, keyword)) {
            return StageOutcome::kEndLine;
        }
        if (!writeLine(output, current)) {
            return StageOutcome::kWriteFailed;
        }
    }
    return StageOutcome::kEndOfInput;
}

bool lineBeginsWith(const Line& line, const char* keyword) {
    return beginsWith(line.data, line.length, keyword);
}

bool lineEquals(const Line& line, const char* text) {
    std::size_t length = std::strlen(text);
    // Comparing lengths first keeps memcmp inside the line, and memcmp also compares NUL bytes.
    return line.length == length && std::memcmp(line.data, text, length) == 0;
}

bool lineContains(const Line& line, const char* text) {
    return contains(line.data, line.length, text);
}
