/*
 * Follows a CUPS raster stream byte by byte as libcupsimage reads it, so the filter can later
 * report the fields of a header libcupsimage refused. shadowFeed drives a state machine: sync
 * word, then page headers, then raw page bytes or compressed lines. Parsed headers go into a ring
 * indexed by the running count parsed. shadowTakeHeader advances taken as libcupsimage hands
 * headers back and checks that they match. shadowSawMore and shadowRefusedHeader then read the gap
 * between parsed and taken. A stream the machine cannot follow sets state Lost, after which
 * feeding does nothing.
 */
#include "raster_shadow.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace hbr {

namespace {

constexpr uint32_t kLinesPerRepeatCount = 1;  // a repeat byte r covers r + 1 lines
constexpr uint8_t kClearToLineEnd = 128;
constexpr uint8_t kLiteralRunFlag = 128;
constexpr uint32_t kLiteralRunBase = 257;

// Reads a 32-bit field of cups_page_header2_t at a byte offset, through memcpy because the byte
// buffer carries no uint32_t alignment, and reverses its bytes when the sync word was a reversed
// one.
uint32_t fieldAt(const RasterShadow& shadow, size_t offset) {
  uint32_t value;
  std::memcpy(&value, shadow.header + offset, sizeof value);
  return shadow.swapped ? __builtin_bswap32(value) : value;
}

void lose(RasterShadow* shadow) { shadow->state = RasterShadow::State::Lost; }

void takeSync(RasterShadow* shadow) {
  uint32_t sync;
  std::memcpy(&sync, shadow->sync, sizeof sync);
  // The sync word is compared in host order. A reversed constant means the writer's byte order
  // differs, so every later header field is swapped; the v2 words mark compressed lines. Any other
  // value, such as a text file's first four bytes, loses the stream.
  switch (sync) {
    case CUPS_RASTER_SYNC:
    case CUPS_RASTER_SYNCv1:
      break;
    case CUPS_RASTER_REVSYNC:
    case CUPS_RASTER_REVSYNCv1:
      shadow->swapped = true;
      break;
    case CUPS_RASTER_SYNCv2:
      shadow->compressed = true;
      break;
    case CUPS_RASTER_REVSYNCv2:
      shadow->compressed = true;
      shadow->swapped = true;
      break;
    default:
      lose(shadow);
      return;
  }
  shadow->state = RasterShadow::State::Header;
}

void startPage(RasterShadow* shadow, uint64_t headerEnd) {
  // parsed minus taken is the number of headers waiting in the ring ahead of libcupsimage. Another
  // one would overwrite a header not yet taken, so the shadow stops instead.
  if (shadow->parsed - shadow->taken >= kMaxShadowHeaders) {
    lose(shadow);
    return;
  }
  ShadowHeader& h = shadow->headers[shadow->parsed % kMaxShadowHeaders];
  h.cupsWidth = fieldAt(*shadow, offsetof(cups_page_header2_t, cupsWidth));
  h.cupsHeight = fieldAt(*shadow, offsetof(cups_page_header2_t, cupsHeight));
  h.cupsBytesPerLine = fieldAt(*shadow, offsetof(cups_page_header2_t, cupsBytesPerLine));
  h.cupsBitsPerColor = fieldAt(*shadow, offsetof(cups_page_header2_t, cupsBitsPerColor));
  h.cupsBitsPerPixel = fieldAt(*shadow, offsetof(cups_page_header2_t, cupsBitsPerPixel));
  h.cupsColorOrder = fieldAt(*shadow, offsetof(cups_page_header2_t, cupsColorOrder));
  h.cupsColorSpace = fieldAt(*shadow, offsetof(cups_page_header2_t, cupsColorSpace));
  // headerEnd is the stream offset just past the header, so this is the offset of its first byte.
  h.start = headerEnd - sizeof shadow->header;
  // The header is stored and counted before the checks below, so a header refused there is still
  // available through shadowRefusedHeader.
  ++shadow->parsed;
  shadow->headerFill = 0;
  // Pixel units of the compression, as libcupsimage counts them.
  const uint32_t bits =
      h.cupsColorOrder == CUPS_ORDER_CHUNKED ? h.cupsBitsPerPixel : h.cupsBitsPerColor;
  // Chunked 24-bit RGB gives (24 + 7) / 8 = 3 bytes and 1-bit grey gives 1; the max keeps the unit
  // at one byte when the bit count is 0.
  shadow->pixelBytes = std::max<uint32_t>(1, (bits + 7) / 8);
  if (h.cupsHeight == 0 || h.cupsBytesPerLine == 0) {
    // libcupsimage refuses such a header; nothing that follows is a page.
    lose(shadow);
    return;
  }
  if (shadow->compressed) {
    shadow->linesLeft = h.cupsHeight;
    shadow->state = RasterShadow::State::LineRepeat;
  } else {
    // Widened to 64 bits, since bytes per line times height can exceed 32 bits.
    shadow->rawLeft = static_cast<uint64_t>(h.cupsBytesPerLine) * h.cupsHeight;
    shadow->state = RasterShadow::State::Raw;
  }
}

// After a compressed line: the lines it stands for are done.
void endLine(RasterShadow* shadow) {
  // The min keeps linesLeft from wrapping when a repeat covers more lines than remain. With 3
  // lines left and repeat byte 5, lineRepeat is 6, linesLeft becomes 0, and the page ends.
  shadow->linesLeft -= std::min(shadow->linesLeft, shadow->lineRepeat);
  shadow->state = shadow->linesLeft == 0 ? RasterShadow::State::Header
                                          : RasterShadow::State::LineRepeat;
}

}  // namespace

void shadowFeed(RasterShadow* shadow, const uint8_t* bytes, size_t size) {
  using State = RasterShadow::State;
  size_t at = 0;
  while (at < size && shadow->state != State::Lost) {
    switch (shadow->state) {
      case State::Sync:
        shadow->sync[shadow->syncFill++] = bytes[at++];
        if (shadow->syncFill == sizeof shadow->sync) takeSync(shadow);
        break;
      case State::Header: {
        const size_t count = std::min(size - at, sizeof shadow->header - shadow->headerFill);
        std::memcpy(shadow->header + shadow->headerFill, bytes + at, count);
        shadow->headerFill += count;
        at += count;
        // fed counts only bytes of earlier calls, so fed + at is the absolute offset just past the
        // header's last byte.
        if (shadow->headerFill == sizeof shadow->header) startPage(shadow, shadow->fed + at);
        break;
      }
      case State::Raw: {
        const uint64_t count = std::min<uint64_t>(size - at, shadow->rawLeft);
        shadow->rawLeft -= count;
        at += static_cast<size_t>(count);
        if (shadow->rawLeft == 0) shadow->state = State::Header;
        break;
      }
      case State::LineRepeat: {
        // The lines being decoded belong to the most recently parsed header.
        const ShadowHeader& h = shadow->headers[(shadow->parsed - 1) % kMaxShadowHeaders];
        // A repeat byte r makes the line stand for r + 1 lines, so 0 means one line.
        shadow->lineRepeat = bytes[at++] + kLinesPerRepeatCount;
        shadow->lineBytesLeft = h.cupsBytesPerLine;
        shadow->state = State::RunCount;
        break;
      }
      case State::RunCount: {
        const uint8_t count = bytes[at++];
        const uint32_t unit = shadow->pixelBytes;
        if (count == kClearToLineEnd) {
          endLine(shadow);
        } else if (count & kLiteralRunFlag) {
          // A count c with the top bit set announces 257 - c literal pixels: 255 gives 2 and 129
          // gives 128. These are unit bytes each, clamped to what the line still lacks, and all of
          // them follow as data.
          const uint32_t run = std::min((kLiteralRunBase - count) * unit, shadow->lineBytesLeft);
          shadow->lineBytesLeft -= run;
          shadow->skip = run;
          shadow->state = State::RunBytes;
        } else {
          // A count c below 128 repeats one pixel c + 1 times, but only that single pixel's bytes
          // follow.
          const uint32_t run = std::min((count + 1u) * unit, shadow->lineBytesLeft);
          // With fewer than one pixel's bytes left in the line, the line ends here and no data
          // bytes are read.
          if (run < unit) {
            endLine(shadow);
            break;
          }
          shadow->lineBytesLeft -= run;
          shadow->skip = unit;  // one pixel, repeated
          shadow->state = State::RunBytes;
        }
        break;
      }
      case State::RunBytes: {
        const uint64_t count = std::min<uint64_t>(size - at, shadow->skip);
        shadow->skip -= count;
        at += static_cast<size_t>(count);
        if (shadow->skip == 0) {
          // A run that filled the line ends it; otherwise the next byte is another run count.
          if (shadow->lineBytesLeft == 0) {
            endLine(shadow);
          } else {
            shadow->state = State::RunCount;
          }
        }
        break;
      }
      case State::Lost:
        break;
    }
  }
  shadow->fed += size;
}

bool shadowTakeHeader(RasterShadow* shadow, const cups_page_header2_t& header) {
  // A lost shadow with no parsed header waiting has nothing to compare, so it answers false and
  // keeps its counters.
  if (shadow->state == RasterShadow::State::Lost && shadow->taken >= shadow->parsed) return false;
  // libcupsimage returned a header the shadow never parsed, so the two no longer agree on where
  // the stream is.
  if (shadow->taken >= shadow->parsed) {
    lose(shadow);
    return false;
  }
  const ShadowHeader& h = shadow->headers[shadow->taken % kMaxShadowHeaders];
  ++shadow->taken;
  // Only width, height and bytes per line are compared.
  if (h.cupsWidth != header.cupsWidth || h.cupsHeight != header.cupsHeight ||
      h.cupsBytesPerLine != header.cupsBytesPerLine) {
    lose(shadow);
    // Clearing both counters makes shadowRefusedHeader return nullptr and shadowSawMore false,
    // since the stored headers no longer line up with what libcupsimage read.
    shadow->taken = shadow->parsed = 0;
    return false;
  }
  return true;
}

bool shadowSawMore(const RasterShadow& shadow) {
  if (shadow.parsed > shadow.taken) return true;
  if (shadow.state == RasterShadow::State::Lost) return false;
  // State Header with no header bytes collected means the stream stopped exactly after a page. Any
  // other state means bytes ended mid-page, mid-header or mid-sync.
  return shadow.state != RasterShadow::State::Header || shadow.headerFill != 0;
}

const ShadowHeader* shadowRefusedHeader(const RasterShadow& shadow) {
  // The first header not yet taken is the one libcupsimage was reading when it stopped.
  if (shadow.taken >= shadow.parsed) return nullptr;
  return &shadow.headers[shadow.taken % kMaxShadowHeaders];
}

}  // namespace hbr
