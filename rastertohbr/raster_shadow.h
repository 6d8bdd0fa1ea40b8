// Follows the structure of a CUPS raster stream as its bytes go to
// libcupsimage: sync word, page headers and each page's (possibly
// compressed) lines. libcupsimage refuses some headers (a height of 0, no
// bytes per line, ...) without saying which field was wrong and without
// showing the header; the shadow keeps the fields of each header it passes,
// so the filter can name what made a page unacceptable.
#pragma once

#include <cups/raster.h>

#include <cstddef>
#include <cstdint>

namespace hbr {

// Headers parsed ahead of libcupsimage (which reads in blocks) kept at most.
constexpr size_t kMaxShadowHeaders = 64;

// The header fields the filter checks.
struct ShadowHeader {
  uint32_t cupsWidth = 0;
  uint32_t cupsHeight = 0;
  uint32_t cupsBytesPerLine = 0;
  uint32_t cupsBitsPerColor = 0;
  uint32_t cupsBitsPerPixel = 0;
  uint32_t cupsColorOrder = 0;
  uint32_t cupsColorSpace = 0;
  uint64_t start = 0;  // stream offset of the header's first byte
};

struct RasterShadow {
  enum class State { Sync, Header, Raw, LineRepeat, RunCount, RunBytes, Lost };
  State state = State::Sync;
  bool swapped = false;
  bool compressed = false;
  uint8_t sync[4] = {};
  size_t syncFill = 0;
  uint8_t header[sizeof(cups_page_header2_t)] = {};
  size_t headerFill = 0;
  uint64_t rawLeft = 0;          // bytes of an uncompressed page still to come
  uint32_t linesLeft = 0;        // lines of a compressed page still to come
  uint32_t lineRepeat = 0;       // lines the current compressed line stands for
  uint32_t lineBytesLeft = 0;    // bytes of the current line not yet covered
  uint32_t pixelBytes = 1;       // bytes per pixel unit of the compression
  uint64_t skip = 0;             // data bytes of the current run still to come
  ShadowHeader headers[kMaxShadowHeaders];
  uint64_t fed = 0;              // bytes passed so far
  size_t parsed = 0;             // headers parsed since the stream began
  size_t taken = 0;              // headers libcupsimage has returned
};

// Passes `size` bytes that libcupsimage is about to read. A stream the
// shadow cannot follow makes it stop (state Lost); nothing fails.
void shadowFeed(RasterShadow* shadow, const uint8_t* bytes, size_t size);

// Records that libcupsimage returned the next header; false when it is not
// the one the shadow parsed (the shadow then stops following).
bool shadowTakeHeader(RasterShadow* shadow, const cups_page_header2_t& header);

// True when the shadow followed the stream and saw bytes after the last
// header libcupsimage returned and that page's lines: whatever ended the
// pages, it was not the end of the stream.
bool shadowSawMore(const RasterShadow& shadow);

// The header libcupsimage was reading when it refused one, or nullptr when
// the shadow does not know it.
const ShadowHeader* shadowRefusedHeader(const RasterShadow& shadow);

}  // namespace hbr
