#include "sheets/page_copy.h"

#include "line_io.h"
#include "signal_block.h"

#include <cups/cups.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Room for the path cupsTempFd makes.
constexpr int kTempPathSize = 1024;

bool writeAll(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t written = write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// A temporary file without a name: it is unlinked right after it is made,
// with the clean-up signals held off in between, so a cancelled job never
// leaves the page behind.
int openNamelessFile() {
    CleanupSignalBlock block;
    char path[kTempPathSize];
    int fd = cupsTempFd(path, sizeof path);
    if (fd >= 0) {
        unlink(path);
    }
    return fd;
}

// Moves the copy from memory into the temporary file.
bool spill(PageCopy& copy) {
    if (copy.spillFd < 0) {
        copy.spillFd = openNamelessFile();
        if (copy.spillFd < 0) {
            return false;
        }
    }
    if (!writeAll(copy.spillFd, copy.data, copy.length)) {
        return false;
    }
    copy.spilledLength = copy.length;
    copy.length = 0;
    return true;
}

// Makes room in memory for length more bytes, within the memory limit.
bool reserveMemory(PageCopy& copy, std::size_t length) {
    if (length > copy.memoryLimit - copy.length) {
        return false;
    }
    const std::size_t needed = copy.length + length;
    if (needed <= copy.capacity) {
        return true;
    }
    std::size_t capacity = copy.capacity > 0 ? copy.capacity : kPageCopyFirstBlock;
    while (capacity < needed) {
        capacity *= 2;
    }
    if (capacity > copy.memoryLimit) {
        capacity = copy.memoryLimit;
    }
    char* grown = static_cast<char*>(std::realloc(copy.data, capacity));
    if (grown == nullptr) {
        return false;
    }
    copy.data = grown;
    copy.capacity = capacity;
    return true;
}

}  // namespace

PageCopy::~PageCopy() {
    releasePageCopy(*this);
}

bool appendToPageCopy(PageCopy& copy, const char* bytes, std::size_t length) {
    if (length == 0) {
        return true;
    }
    if (copy.spilledLength == 0 && reserveMemory(copy, length)) {
        std::memcpy(copy.data + copy.length, bytes, length);
        copy.length += length;
        return true;
    }
    // Too large for memory (or memory ran out): the file takes the copy.
    if (copy.spilledLength == 0 && !spill(copy)) {
        return false;
    }
    if (!writeAll(copy.spillFd, bytes, length)) {
        return false;
    }
    copy.spilledLength += length;
    return true;
}

std::size_t pageCopyLength(const PageCopy& copy) {
    return copy.spilledLength > 0 ? copy.spilledLength : copy.length;
}

bool writePageCopy(const PageCopy& copy, cups_file_t* output) {
    if (copy.spilledLength == 0) {
        return writeBytes(output, copy.data, copy.length);
    }
    char block[kPageCopyReadBlock];
    std::size_t offset = 0;
    while (offset < copy.spilledLength) {
        std::size_t wanted = copy.spilledLength - offset;
        if (wanted > sizeof block) {
            wanted = sizeof block;
        }
        ssize_t count = pread(copy.spillFd, block, wanted, static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0 || !writeBytes(output, block, static_cast<std::size_t>(count))) {
            return false;
        }
        offset += static_cast<std::size_t>(count);
    }
    return true;
}

void clearPageCopy(PageCopy& copy) {
    copy.length = 0;
    if (copy.spilledLength > 0) {
        copy.spilledLength = 0;
        // Only the file's length matters; a failure here leaves old bytes
        // past the new copy's end, which are never read.
        if (ftruncate(copy.spillFd, 0) != 0 || lseek(copy.spillFd, 0, SEEK_SET) < 0) {
            close(copy.spillFd);
            copy.spillFd = -1;
        }
    }
}

void releasePageCopy(PageCopy& copy) {
    std::free(copy.data);
    copy.data = nullptr;
    copy.length = 0;
    copy.capacity = 0;
    if (copy.spillFd >= 0) {
        close(copy.spillFd);
        copy.spillFd = -1;
    }
    copy.spilledLength = 0;
}
