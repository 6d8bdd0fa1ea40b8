/*
 * Turns a page header into the sizes, codes and buffers that one page needs, then sends the page
 * to the device band by band. setupPage runs first: it checks the sizes, allocates zero-filled
 * buffers and writes the page-setup command. bandStage then runs once per page line, collecting
 * lines into a 256-line grey band. When a band is complete it halftones it, tries the arithmetic
 * coder and writes a coded or raw band. releaseBandBuffers frees the buffers at page end.
 */
#include "page_setup.h"

#include <cmath>
#include <cstring>
#include <new>

#include "arith_coder.h"

namespace hbr {

namespace {

struct MediaEntry {
  const char* name;
  uint8_t code;
};

// The device's paper codes for the names of the PPD's PageSize choices.
constexpr MediaEntry kMediaTable[] = {
    {"EnvMonarch", 1}, {"Env10", 2},  {"EnvDL", 3},       {"EnvC5", 4},     {"Executive", 5},
    {"Letter", 6},     {"Legal", 7},  {"A4", 8},          {"B5", 9},        {"A3", 10},
    {"B4", 11},        {"Tabloid", 12}, {"A5", 13},       {"A6", 14},       {"B6", 15},
    {"Env9", 16},      {"EnvPersonal", 17}, {"ISOB5", 18}, {"EnvC4", 30},   {"OficioII", 33},
    {"P16K", 40},      {"OficioMX", 42}, {"Statement", 50}, {"Folio", 51},
};

// The constant is 25.4 mm per inch divided by 72 points per inch.
constexpr double kMillimetresPerPoint = 0.352777778;

std::unique_ptr<uint8_t[]> zeroedBlock(size_t bytes) {
  // The nothrow form yields nullptr instead of throwing when memory is short, and the trailing ()
  // zero-fills the block.
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]());
}

}  // namespace

uint32_t lineStrideFor(uint32_t cupsWidth) {
  // Rounds the width up to whole 256-pixel groups of 32 bytes each. Width 4961 is 19 groups plus
  // 97 pixels, so it gets 20 x 32 = 640 bytes, and lineWidth becomes 5120.
  return (cupsWidth / kLineAlignPixels + (cupsWidth % kLineAlignPixels != 0 ? 1 : 0)) * 32;
}

bool computeGeometry(uint32_t cupsWidth, uint32_t cupsHeight, PageGeometry* geometry) {
  if (geometry == nullptr || cupsWidth == 0 || cupsWidth > kMaxPageWidth ||
      cupsHeight > kMaxPageHeight) {
    return false;
  }
  geometry->lineStride = lineStrideFor(cupsWidth);
  geometry->lineWidth = 8 * geometry->lineStride;
  geometry->height = cupsHeight;
  return true;
}

uint32_t bandHeightAt(uint32_t lineIndex, uint32_t height) {
  const uint32_t row = lineIndex % kBandLines;
  if (row == kBandLines - 1) return kBandLines;
  if (height != 0 && lineIndex == height - 1) return row + 1;
  return 0;  // the band is not complete at this line
}

int32_t bandPositionFor(uint32_t lastLineIndex) {
  return static_cast<int32_t>(lastLineIndex) - static_cast<int32_t>(kBandLines - 1);
}

OrientationCodes orientationCodesFor(int orientation) {
  switch (orientation) {
    case 4: return {1, 3};
    case 5: return {1, 1};
    case 6: return {0, 2};
    // Every orientation other than 4, 5 and 6 falls back to {0, 0}.
    default: return {0, 0};
  }
}

uint8_t mediaCodeFor(const char* mediaName) {
  if (mediaName == nullptr) return kMediaCodeNone;
  for (const MediaEntry& entry : kMediaTable) {
    // Names are matched exactly and case-sensitively, and the first match wins.
    if (std::strcmp(entry.name, mediaName) == 0) return entry.code;
  }
  return kMediaCodeUnknown;
}

uint16_t tenthsOfMillimetre(unsigned points) {
  // A Letter width of 612 points is 215.9 mm, giving 2159. The product is truncated, and sizes
  // past 65535 tenths saturate.
  const double tenths = std::trunc(static_cast<double>(points) * kMillimetresPerPoint * 10.0);
  if (tenths >= 65535.0) return 65535;
  return static_cast<uint16_t>(tenths);
}

PageSetupFields pageSetupFieldsFor(int orientation, const unsigned pageSizePoints[2],
                                   const char* mediaName, unsigned cupsMediaType) {
  PageSetupFields fields{};
  const OrientationCodes codes = orientationCodesFor(orientation);
  fields.orientationClass = codes.orientationClass;
  fields.rotationCode = codes.rotationCode;
  fields.paperWidth = tenthsOfMillimetre(pageSizePoints[0]);
  fields.paperLength = tenthsOfMillimetre(pageSizePoints[1]);
  fields.mediaCode = mediaCodeFor(mediaName);
  fields.mediaType = cupsMediaType;  // the command carries its low 16 bits
  return fields;
}

bool allocateBandBuffers(const PageGeometry& geometry, BandBuffers* buffers) {
  // Rejects a zero stride or a width beyond the limit before anything is allocated.
  if (buffers == nullptr || geometry.lineStride == 0 ||
      geometry.lineWidth > 8u * (kMaxPageWidth + kLineAlignPixels)) {
    return false;
  }
  // Bounded by kMaxPageWidth, so none of these products can overflow.
  const size_t lineBytes = 8u * static_cast<size_t>(geometry.lineStride);
  const size_t bitBandBytes = kBandLines * static_cast<size_t>(geometry.lineStride);
  buffers->readLine = zeroedBlock(lineBytes);
  buffers->currentLine = zeroedBlock(lineBytes);
  buffers->greyBand = zeroedBlock(kBandLines * lineBytes);
  buffers->bitBand = zeroedBlock(bitBandBytes);
  buffers->codedBand = zeroedBlock(bitBandBytes);
  buffers->lineBytes = lineBytes;
  // If any of the five allocations failed, all of them are freed and lineBytes is reset, so the
  // caller never sees a partly allocated set.
  if (!buffers->readLine || !buffers->currentLine || !buffers->greyBand || !buffers->bitBand ||
      !buffers->codedBand) {
    releaseBandBuffers(buffers);
    return false;
  }
  return true;
}

void releaseBandBuffers(BandBuffers* buffers) {
  if (buffers == nullptr) return;
  buffers->readLine.reset();
  buffers->currentLine.reset();
  buffers->greyBand.reset();
  buffers->bitBand.reset();
  buffers->codedBand.reset();
  buffers->lineBytes = 0;
}

PageStatus setupPage(const PageHeaderValues& header, const char* mediaName, bool dropped,
                     CommandOutput& out, PageGeometry* geometry, BandBuffers* buffers) {
  // The order matters: a refused page allocates nothing, and a dropped page still gets geometry
  // and buffers but sends no command.
  if (!computeGeometry(header.cupsWidth, header.cupsHeight, geometry)) return PageStatus::Refused;
  if (!allocateBandBuffers(*geometry, buffers)) return PageStatus::NoMemory;
  if (dropped) return PageStatus::Ok;
  const PageSetupFields fields = pageSetupFieldsFor(header.orientation, header.pageSize,
                                                    mediaName, header.cupsMediaType);
  return writePageSetup(out, fields) == CommandStatus::Written ? PageStatus::Ok
                                                               : PageStatus::WriteFailed;
}

PageStatus bandStage(uint32_t lineIndex, const PageGeometry& geometry, const ToneTable& tone,
                     BandBuffers* buffers, CommandOutput& out) {
  const size_t lineBytes = buffers->lineBytes;
  const uint32_t row = lineIndex % kBandLines;
  // Every line is copied into its row first. A final partial band leaves older data in its higher
  // rows, but halftoneRows does not read them because it is given only `rows` rows.
  std::memcpy(buffers->greyBand.get() + row * lineBytes, buffers->currentLine.get(), lineBytes);
  const uint32_t rows = bandHeightAt(lineIndex, geometry.height);
  if (rows == 0) return PageStatus::Ok;

  halftoneRows(buffers->greyBand.get(), buffers->bitBand.get(), geometry.lineWidth, rows, tone);

  // For the 600-line, 640-byte page above, the last band is 88 x 640 = 56320 raw bytes.
  const uint32_t rawBytes = rows * geometry.lineStride;  // at most 256 x 2080, no overflow
  BandRequest request{};
  request.wordsPerRow = geometry.lineStride / 4;
  request.rows = rows;
  request.bitmap = buffers->bitBand.get();
  request.output = buffers->codedBand.get();
  uint32_t codedLength = 0;
  const int coderStatus = encodeBand(&request, &codedLength);

  BandGeometry band{};
  band.lineStride = geometry.lineStride;
  band.bandHeight = rows;
  band.bandPosition = bandPositionFor(lineIndex);
  // The coded length is rounded up to a multiple of kCodedBandAlignment in 64 bits, so the sum
  // cannot wrap.
  const uint64_t padded =
      (static_cast<uint64_t>(codedLength) + kCodedBandAlignment - 1) / kCodedBandAlignment *
      kCodedBandAlignment;
  CommandStatus status;
  // The coded band is sent only when the coder reports kEncodeCoded and the padded length is no
  // larger than the raw band. Any other status falls back to sending the uncoded bitmap.
  if (coderStatus == kEncodeCoded && padded <= rawBytes) {
    status = writeCodedBand(out, band, buffers->codedBand.get(), codedLength);
  } else {
    status = writeRawBand(out, band, buffers->bitBand.get());
  }
  return status == CommandStatus::Written ? PageStatus::Ok : PageStatus::WriteFailed;
}

}  // namespace hbr
