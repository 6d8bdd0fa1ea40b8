/*
 * Checks the shadow against streams that libcupsimage itself writes, uncompressed and compressed,
 * fed in pieces of changing size, and against input that is not raster at all. The stream helper
 * writes pages through cupsRasterWriteHeader2 and cupsRasterWritePixels into a temporary file and
 * reads the bytes back, so the shadow sees what a reader would.
 */
#include "raster_shadow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace hbr {
namespace {

using Bytes = std::vector<uint8_t>;

cups_page_header2_t pageHeader(uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
  cups_page_header2_t h;
  std::memset(&h, 0, sizeof h);
  h.cupsWidth = width;
  h.cupsHeight = height;
  // 24 bits per pixel is taken as three 8-bit RGB colours, anything else as one grey channel.
  // Bytes per line round up, so 77 pixels at 1 bit give (77 + 7) / 8 = 10.
  h.cupsBitsPerColor = bitsPerPixel == 24 ? 8 : bitsPerPixel;
  h.cupsBitsPerPixel = bitsPerPixel;
  h.cupsBytesPerLine = (width * bitsPerPixel + 7) / 8;
  h.cupsColorSpace = bitsPerPixel == 24 ? CUPS_CSPACE_RGB : CUPS_CSPACE_K;
  h.cupsColorOrder = CUPS_ORDER_CHUNKED;
  return h;
}

// Pages written by libcupsimage, their lines a mix of runs, repeated lines
// and noise, so that every kind of compressed run occurs.
Bytes stream(const std::vector<cups_page_header2_t>& pages, unsigned mode) {
  std::FILE* tmp = std::tmpfile();
  cups_raster_t* r = cupsRasterOpen(fileno(tmp), static_cast<cups_mode_t>(mode));
  // A fixed seed makes every run produce the same bytes.
  std::mt19937 random(7);
  for (cups_page_header2_t h : pages) {
    cupsRasterWriteHeader2(r, &h);
    Bytes line(h.cupsBytesPerLine);
    for (uint32_t y = 0; y < h.cupsHeight; ++y) {
      // Lines with y % 7 == 3 keep the previous line's contents, giving the compressor identical
      // lines to count as repeats.
      if (y % 7 != 3) {  // some lines repeat the one before
        for (size_t x = 0; x < line.size(); ++x) {
          // In every third 13-byte group, chosen by x / 13 + y, the bytes are random, which gives
          // literal runs. The other groups hold y, which gives repeated pixels.
          line[x] = (x / 13 + y) % 3 == 0 ? static_cast<uint8_t>(random()) : static_cast<uint8_t>(y);
        }
      }
      cupsRasterWritePixels(r, line.data(), static_cast<unsigned>(line.size()));
    }
  }
  cupsRasterClose(r);
  Bytes bytes;
  std::rewind(tmp);
  for (int c; (c = std::fgetc(tmp)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(tmp);
  return bytes;
}

TEST(RasterShadow, FollowsWhatLibcupsimageReads) {
  const std::vector<cups_page_header2_t> pages = {
      pageHeader(300, 40, 8), pageHeader(77, 3, 1), pageHeader(50, 9, 24), pageHeader(1, 1, 8)};
  for (unsigned mode : {CUPS_RASTER_WRITE, CUPS_RASTER_WRITE_COMPRESSED}) {
    SCOPED_TRACE(mode);
    const Bytes bytes = stream(pages, mode);
    RasterShadow shadow;
    // Fed in uneven pieces, as reads arrive.
    for (size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 % 1000 + 1) {
      shadowFeed(&shadow, bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    for (const cups_page_header2_t& page : pages) {
      EXPECT_TRUE(shadowTakeHeader(&shadow, page));
    }
    // Everything fed belonged to those pages, so nothing is left over and no header waits untaken.
    EXPECT_FALSE(shadowSawMore(shadow));
    EXPECT_EQ(shadowRefusedHeader(shadow), nullptr);
  }
}

TEST(RasterShadow, StreamsItCannotFollowGiveNoHeader) {
  RasterShadow shadow;
  const char notRaster[] = "%!PS-Adobe-3.0\n";
  // The first four bytes match no sync word, so the shadow is lost before any header; sizeof also
  // counts the terminating zero byte.
  shadowFeed(&shadow, reinterpret_cast<const uint8_t*>(notRaster), sizeof notRaster);
  EXPECT_EQ(shadowRefusedHeader(shadow), nullptr);
  EXPECT_FALSE(shadowTakeHeader(&shadow, pageHeader(8, 8, 8)));
}

}  // namespace
}  // namespace hbr
