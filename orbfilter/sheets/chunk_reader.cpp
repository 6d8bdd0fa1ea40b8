#include "sheets/chunk_reader.h"

#include "line_io.h"

#include <cerrno>

namespace {

// Interrupted or would-block reads are retried inside libcups; such an errno
// left behind by a retry that then succeeded or reached the end is no error.
bool isReadError(int error) {
    return error != 0 && error != EINTR && error != EAGAIN;
}

// Size of the block copyRemaining moves at a time.
constexpr std::size_t kCopyBlockSize = 65536;

}  // namespace

ChunkRead readChunkFrom(cups_file_t* input, char* buffer, std::size_t capacity) {
    ChunkRead result;
    while (result.length < capacity) {
        errno = 0;
        ssize_t count = cupsFileRead(input, buffer + result.length, capacity - result.length);
        int error = errno;
        if (count > 0) {
            result.length += static_cast<std::size_t>(count);
        }
        if (count <= 0 || result.length < capacity) {
            // A short or empty answer: libcups met the end of the file or an error.
            result.ended = true;
            result.failed = isReadError(error);
            break;
        }
    }
    return result;
}

StreamOutcome copyRemaining(cups_file_t* input, cups_file_t* output) {
    char block[kCopyBlockSize];
    for (;;) {
        ChunkRead read = readChunkFrom(input, block, sizeof block);
        if (read.length > 0 && !writeBytes(output, block, read.length)) {
            return StreamOutcome::kWriteFailed;
        }
        if (read.failed) {
            return StreamOutcome::kReadFailed;
        }
        if (read.ended) {
            return StreamOutcome::kCompleted;
        }
    }
}
