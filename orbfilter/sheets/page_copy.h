// The text of one page, kept so that it can be printed a second time on an
// interleave sheet. Most pages are a few kilobytes; a page with a large image
// can be hundreds of megabytes, so beyond a few megabytes the copy moves to a
// temporary file that has no name (it is unlinked as soon as it is made), and
// nothing is left behind whichever way the job ends.
#ifndef ORBFILTER_SHEETS_PAGE_COPY_H
#define ORBFILTER_SHEETS_PAGE_COPY_H

#include <cups/file.h>

#include <cstddef>

// A copy up to this size stays in memory.
constexpr std::size_t kPageCopyMemoryLimit = 4 * 1024 * 1024;

// The first memory block of a copy; blocks double up to the limit.
constexpr std::size_t kPageCopyFirstBlock = 64 * 1024;

// Bytes read back from the temporary file at a time.
constexpr std::size_t kPageCopyReadBlock = 64 * 1024;

struct PageCopy {
    PageCopy() = default;
    ~PageCopy();
    PageCopy(const PageCopy&) = delete;
    PageCopy& operator=(const PageCopy&) = delete;

    std::size_t memoryLimit = kPageCopyMemoryLimit;  // tests lower it
    char* data = nullptr;                            // the copy while it is in memory
    std::size_t length = 0;                          // bytes in data
    std::size_t capacity = 0;                        // bytes allocated for data
    int spillFd = -1;                                // the temporary file, once one was needed
    std::size_t spilledLength = 0;  // bytes of the copy in the file (then data is unused)
};

// Adds bytes to the copy. Returns false when they could be kept neither in
// memory nor in a temporary file (the copy is then incomplete).
bool appendToPageCopy(PageCopy& copy, const char* bytes, std::size_t length);

// Bytes held by the copy.
std::size_t pageCopyLength(const PageCopy& copy);

// Writes the whole copy to output. Returns false on a read or write error.
bool writePageCopy(const PageCopy& copy, cups_file_t* output);

// Empties the copy for the next page; memory and the file are kept for reuse.
void clearPageCopy(PageCopy& copy);

// Frees the memory and closes the file (which disappears with it).
void releasePageCopy(PageCopy& copy);

#endif
