// Page geometry, media and orientation codes, and the band buffers of one
// page of the host-based raster models.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "command_stream.h"
#include "halftone.h"

namespace hbr {

// Lines in a full band.
constexpr uint32_t kBandLines = 256;
// Pixels that one 1-bit line is padded to a multiple of (32 bytes).
constexpr uint32_t kLineAlignPixels = 256;
// Largest page width accepted, in pixels (27 inches at 600 dpi). Keeps the
// 8-bit band (256 lines x 8 x lineStride bytes) at a few megabytes.
constexpr uint32_t kMaxPageWidth = 16384;
// Largest page height accepted, in lines (over 27 metres at 600 dpi); keeps
// band positions far inside 32-bit signed range.
constexpr uint32_t kMaxPageHeight = 1u << 24;

// Media code for a name outside the table, and for no name at all.
constexpr uint8_t kMediaCodeUnknown = 19;
constexpr uint8_t kMediaCodeNone = 0;

struct PageGeometry {
  uint32_t lineStride = 0;  // bytes per 1-bit line, a multiple of 32
  uint32_t lineWidth = 0;   // pixels per processed line: 8 x lineStride
  uint32_t height = 0;      // lines of the page (cupsHeight)
};

// Bytes per 1-bit line for a page width: ceil(width / 256) x 32.
uint32_t lineStrideFor(uint32_t cupsWidth);

// Geometry of a page; false when the width is 0 or either size is beyond the
// limits above (such a page is refused before anything is allocated).
bool computeGeometry(uint32_t cupsWidth, uint32_t cupsHeight, PageGeometry* geometry);

// Lines in the band that ends at page line `lineIndex` (0-based) of a page of
// `height` lines: 256 for full bands, the remainder for the last one.
uint32_t bandHeightAt(uint32_t lineIndex, uint32_t height);

// Page line of the band's last line minus 255 (negative for pages shorter
// than a band).
int32_t bandPositionFor(uint32_t lastLineIndex);

struct OrientationCodes {
  uint8_t orientationClass = 0;  // 0 portrait-fed, 1 landscape
  uint8_t rotationCode = 0;
};

OrientationCodes orientationCodesFor(int orientation);

// Media code of a PageSize/media name, compared exactly; nullptr is no name.
uint8_t mediaCodeFor(const char* mediaName);

// Paper size in tenths of a millimetre from a size in points (truncated).
uint16_t tenthsOfMillimetre(unsigned points);

// The fields of the page-setup command for a page.
PageSetupFields pageSetupFieldsFor(int orientation, const unsigned pageSizePoints[2],
                                   const char* mediaName, unsigned cupsMediaType);

// The page's working memory, zero-filled at page setup and freed at page end.
struct BandBuffers {
  std::unique_ptr<uint8_t[]> readLine;     // 8 x lineStride bytes
  std::unique_ptr<uint8_t[]> currentLine;  // 8 x lineStride bytes
  std::unique_ptr<uint8_t[]> greyBand;     // 256 x 8 x lineStride bytes
  std::unique_ptr<uint8_t[]> bitBand;      // 256 x lineStride bytes
  std::unique_ptr<uint8_t[]> codedBand;    // 256 x lineStride bytes
  size_t lineBytes = 0;                    // 8 x lineStride
};

// Allocates zero-filled buffers for the geometry; false when memory is short.
bool allocateBandBuffers(const PageGeometry& geometry, BandBuffers* buffers);

// Frees the buffers (page end).
void releaseBandBuffers(BandBuffers* buffers);

// What page setup needs from the page header.
struct PageHeaderValues {
  uint32_t cupsWidth = 0;
  uint32_t cupsHeight = 0;
  int orientation = 0;          // already overridden by orientation-requested
  unsigned pageSize[2] = {0, 0};  // points
  unsigned cupsMediaType = 0;
};

enum class PageStatus {
  Ok,
  Refused,      // the page's sizes are beyond what the filter handles
  NoMemory,     // the band buffers could not be allocated
  WriteFailed,  // the device stream could not be written
};

// Page setup: computes the geometry, allocates zero-filled band buffers and,
// unless the page is dropped, writes the page-setup command. Nothing is
// allocated or written for a refused page.
PageStatus setupPage(const PageHeaderValues& header, const char* mediaName, bool dropped,
                     CommandOutput& out, PageGeometry* geometry, BandBuffers* buffers);

// Band stage for page line `lineIndex`: stores buffers->currentLine as the
// band's row lineIndex mod 256 and, when the band is complete (its row 255 or
// the page's last line), halftones it, codes it and sends it as a coded band,
// or raw when coding does not make it smaller.
PageStatus bandStage(uint32_t lineIndex, const PageGeometry& geometry, const ToneTable& tone,
                     BandBuffers* buffers, CommandOutput& out);

}  // namespace hbr
