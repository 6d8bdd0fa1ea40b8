/*
 * Checks the page-setup stage: page geometry and how a page is cut into bands, the orientation and
 * media code tables, the paper size conversion, the page setup command P, band buffer allocation,
 * and the frames the band stage writes. The band tests build whole pages line by line through
 * bandsOfPage into an in-memory command output. They then compare the bytes with frames built by
 * frameHeader and append32, or walk the frames to read back each band's height and position.
 */
#include "page_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "arith_coder.h"

namespace hbr {
namespace {

TEST(PageGeometry, LineStride) {
  // The stride is the width rounded up to whole blocks of 256 one-bit pixels, 32 bytes a block:
  // 4960 pixels need 20 blocks, 640 bytes, and 257 pixels need two.
  EXPECT_EQ(lineStrideFor(4960), 640u);
  EXPECT_EQ(lineStrideFor(257), 64u);
  EXPECT_EQ(lineStrideFor(256), 32u);
  EXPECT_EQ(lineStrideFor(1), 32u);
  PageGeometry g;
  ASSERT_TRUE(computeGeometry(4960, 7016, &g));
  EXPECT_EQ(g.lineStride, 640u);
  // lineWidth is the stride counted in pixels, 640 × 8 = 5120.
  EXPECT_EQ(g.lineWidth, 5120u);
  EXPECT_EQ(g.height, 7016u);
}

TEST(PageGeometry, AbsurdSizesAreRefused) {
  PageGeometry g;
  // A zero width, one past either limit and the largest 32-bit values are refused, while both
  // limits exactly are accepted.
  EXPECT_FALSE(computeGeometry(0, 100, &g));
  EXPECT_FALSE(computeGeometry(kMaxPageWidth + 1, 100, &g));
  EXPECT_FALSE(computeGeometry(100, kMaxPageHeight + 1, &g));
  EXPECT_FALSE(computeGeometry(0xFFFFFFFFu, 0xFFFFFFFFu, &g));
  EXPECT_TRUE(computeGeometry(kMaxPageWidth, kMaxPageHeight, &g));
}

// A band as the band stage reports it: its line count and the signed position written into its
// frame.
struct Band {
  uint32_t height;
  int32_t position;
  bool operator==(const Band& o) const { return height == o.height && position == o.position; }
};

// The bands a page is cut into, in the order the band stage sends them.
std::vector<Band> bandsOf(uint32_t pageHeight) {
  std::vector<Band> bands;
  // bandHeightAt is non-zero only at the line that closes a band, every 256th line or the page's
  // last, and bandPositionFor takes that line's index.
  for (uint32_t i = 0; i < pageHeight; ++i) {
    const uint32_t n = bandHeightAt(i, pageHeight);
    if (n != 0) bands.push_back({n, bandPositionFor(i)});
  }
  return bands;
}

TEST(PageGeometry, BandHeightsAndPositions) {
  struct Case {
    uint32_t height;
    std::vector<Band> bands;
  };
  const Case cases[] = {
      {1, {{1, -255}}},
      {100, {{100, -156}}},
      {255, {{255, -1}}},
      {256, {{256, 0}}},
      {257, {{256, 0}, {1, 1}}},
      {511, {{256, 0}, {255, 255}}},
      {512, {{256, 0}, {256, 256}}},
      {600, {{256, 0}, {256, 256}, {88, 344}}},
  };
  for (const Case& c : cases) {
    const std::vector<Band> got = bandsOf(c.height);
    ASSERT_EQ(got.size(), c.bands.size()) << c.height;
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].height, c.bands[k].height) << c.height << " band " << k;
      EXPECT_EQ(got[k].position, c.bands[k].position) << c.height << " band " << k;
    }
  }
}

TEST(PageSetup, OrientationTable) {
  const struct {
    int orientation;
    uint8_t cls, rotation;
  } cases[] = {{0, 0, 0}, {3, 0, 0}, {4, 1, 3}, {5, 1, 1}, {6, 0, 2}, {7, 0, 0}, {-1, 0, 0}};
  for (const auto& c : cases) {
    const OrientationCodes codes = orientationCodesFor(c.orientation);
    EXPECT_EQ(codes.orientationClass, c.cls) << c.orientation;
    EXPECT_EQ(codes.rotationCode, c.rotation) << c.orientation;
  }
}

TEST(PageSetup, MediaTable) {
  const struct {
    const char* name;
    uint8_t code;
  } cases[] = {
      {"EnvMonarch", 1}, {"Env10", 2},   {"EnvDL", 3},     {"EnvC5", 4},      {"Executive", 5},
      {"Letter", 6},     {"Legal", 7},   {"A4", 8},        {"B5", 9},         {"A3", 10},
      {"B4", 11},        {"Tabloid", 12}, {"A5", 13},      {"A6", 14},        {"B6", 15},
      {"Env9", 16},      {"EnvPersonal", 17}, {"ISOB5", 18}, {"EnvC4", 30},   {"OficioII", 33},
      {"P16K", 40},      {"OficioMX", 42}, {"Statement", 50}, {"Folio", 51},  {"a4", 19},
      {"A4.Fullbleed", 19}, {"", 19},    {nullptr, 0},
  };
  // Names match exactly and by case: "a4", a suffixed name and the empty name all get the code 19
  // that unknown names get, while no name at all gives 0.
  for (const auto& c : cases) {
    EXPECT_EQ(mediaCodeFor(c.name), c.code) << (c.name ? c.name : "(none)");
  }
}

TEST(PageSetup, PaperSizeInTenthsOfMillimetre) {
  // Points become tenths of a millimetre at 254/72 each: 595 × 254 / 72 ≈ 2099. A result past 16
  // bits saturates at 65535.
  EXPECT_EQ(tenthsOfMillimetre(595), 2099);
  EXPECT_EQ(tenthsOfMillimetre(842), 2970);
  EXPECT_EQ(tenthsOfMillimetre(612), 2159);
  EXPECT_EQ(tenthsOfMillimetre(792), 2794);
  EXPECT_EQ(tenthsOfMillimetre(0), 0);
  EXPECT_EQ(tenthsOfMillimetre(0xFFFFFFFFu), 65535);
}

TEST(PageSetup, ValuesForA4) {
  const unsigned a4[2] = {595, 842};
  // Orientation 3 with A4 gives codes 0 and 0, the converted size and media code 8; the media type
  // argument comes back unchanged.
  PageSetupFields v = pageSetupFieldsFor(3, a4, "A4", 0);
  EXPECT_EQ(v.orientationClass, 0);
  EXPECT_EQ(v.rotationCode, 0);
  EXPECT_EQ(v.paperWidth, 2099);
  EXPECT_EQ(v.paperLength, 2970);
  EXPECT_EQ(v.mediaCode, 8);
  EXPECT_EQ(v.mediaType, 0u);
  v = pageSetupFieldsFor(4, a4, "A4", 2);
  EXPECT_EQ(v.orientationClass, 1);
  EXPECT_EQ(v.rotationCode, 3);
  EXPECT_EQ(v.mediaType, 2u);
}

TEST(BandBuffers, AllocatedZeroedAndReleased) {
  PageGeometry g;
  // A 300-pixel width needs two 256-pixel blocks, so the stride is 64 bytes and each
  // byte-per-pixel line buffer 8 × 64 = 512 bytes.
  ASSERT_TRUE(computeGeometry(300, 10, &g));
  BandBuffers b;
  ASSERT_TRUE(allocateBandBuffers(g, &b));
  EXPECT_EQ(b.lineBytes, 8u * 64u);
  // The grey band holds 256 lines, and every byte must start at 0 because pixels past the page
  // width are never written by the line conversion.
  for (size_t i = 0; i < 256 * b.lineBytes; ++i) ASSERT_EQ(b.greyBand[i], 0);
  for (size_t i = 0; i < b.lineBytes; ++i) ASSERT_EQ(b.currentLine[i], 0);
  // Release leaves a null band pointer and a zero line size.
  releaseBandBuffers(&b);
  EXPECT_FALSE(b.greyBand);
  EXPECT_EQ(b.lineBytes, 0u);
}

using Bytes = std::vector<uint8_t>;

Bytes frameHeader(char letter, uint32_t units) {
  // Every frame starts with ESC $ 0, the command letter, the payload length in 4-byte units as a
  // little-endian 32-bit value and four '@' bytes, 12 bytes in all.
  return {0x1B, 0x24, 0x30, static_cast<uint8_t>(letter), static_cast<uint8_t>(units),
          static_cast<uint8_t>(units >> 8), static_cast<uint8_t>(units >> 16),
          static_cast<uint8_t>(units >> 24), '@', '@', '@', '@'};
}

void append32(Bytes* b, uint32_t v) {
  // Little-endian, the byte order of every frame field.
  for (int k = 0; k < 4; ++k) b->push_back(static_cast<uint8_t>(v >> (8 * k)));
}

TEST(PageSetup, WritesCommandPUnlessDropped) {
  PageHeaderValues header;
  header.cupsWidth = 4960;
  header.cupsHeight = 7016;
  header.orientation = 3;
  header.pageSize[0] = 595;
  header.pageSize[1] = 842;
  Bytes out;
  CommandOutput sink = memoryCommandOutput(&out);
  PageGeometry g;
  BandBuffers b;
  // An A4 portrait page writes one frame P of 3 units; its payload carries 2099 and 2970 as
  // little-endian 16-bit values (0x0833, 0x0B9A) and media code 8.
  ASSERT_EQ(setupPage(header, "A4", false, sink, &g, &b), PageStatus::Ok);
  Bytes expected = frameHeader('P', 3);
  const Bytes payload = {0x00, 0x00, 0x00, 0x00, 0x33, 0x08, 0x9A, 0x0B, 0x08, 0x00, 0x00, 0x00};
  expected.insert(expected.end(), payload.begin(), payload.end());
  EXPECT_EQ(out, expected);
  EXPECT_EQ(g.lineStride, 640u);
  EXPECT_TRUE(b.greyBand);

  out.clear();
  releaseBandBuffers(&b);
  // A dropped page writes nothing yet still gets its band buffers.
  ASSERT_EQ(setupPage(header, "A4", true, sink, &g, &b), PageStatus::Ok);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(b.greyBand);

  header.cupsWidth = kMaxPageWidth + 1;
  releaseBandBuffers(&b);
  // A refused size writes nothing and allocates no buffers.
  EXPECT_EQ(setupPage(header, "A4", false, sink, &g, &b), PageStatus::Refused);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(b.greyBand);
}

// Runs the band stage over a page of `height` lines whose samples come from
// `sample`, and returns what it wrote.
template <typename Sample>
Bytes bandsOfPage(uint32_t width, uint32_t height, Sample sample, Bytes* halftoned) {
  PageGeometry g;
  EXPECT_TRUE(computeGeometry(width, height, &g));
  BandBuffers b;
  EXPECT_TRUE(allocateBandBuffers(g, &b));
  Bytes out;
  CommandOutput sink = memoryCommandOutput(&out);
  const ToneTable tone = buildToneTable(0, 0);
  for (uint32_t i = 0; i < height; ++i) {
    for (uint32_t x = 0; x < width; ++x) b.currentLine[x] = sample(x, i);
    EXPECT_EQ(bandStage(i, g, tone, &b, sink), PageStatus::Ok);
    if (i == height - 1 && halftoned != nullptr) {
      // Lines in the last band: 10 for a 10-line page, 88 for a 600-line one; only those rows of
      // the bit band are copied.
      const size_t rows = (height - 1) % 256 + 1;
      halftoned->assign(b.bitBand.get(), b.bitBand.get() + rows * g.lineStride);
    }
  }
  return out;
}

TEST(BandStage, BlankBandIsSentCoded) {
  Bytes bits;
  const Bytes out = bandsOfPage(100, 10, [](uint32_t, uint32_t) { return uint8_t{0}; }, &bits);
  Bytes coded(10 * 32);
  // The blank halftoned band is encoded again here so that the expected frame carries the same
  // coded bytes and length.
  BandRequest request{8, 10, bits.data(), coded.data()};
  uint32_t length = 0;
  ASSERT_EQ(encodeBand(&request, &length), kEncodeCoded);
  Bytes expected = frameHeader('B', 13 + 32 / 4);
  // Thirteen words precede the data; the line count is the fourth (byte 12) and the position, 9 −
  // 255 = −246, the eleventh (byte 40), the offsets the frame walk below reads.
  for (uint32_t v : {0x00010000u, 256u, 32u, 10u, 256u, 0x00000100u, 0u, length, 32u, 0u,
                     static_cast<uint32_t>(-246), 0u, 1u}) {
    append32(&expected, v);
  }
  expected.insert(expected.end(), coded.begin(), coded.begin() + length);
  // The coded bytes are padded with zeros to the 32 bytes, 8 units, that the frame's length
  // announces.
  expected.resize(expected.size() + 32 - length, 0);
  EXPECT_EQ(out, expected);
}

TEST(BandStage, RandomDotsAreSentRaw) {
  uint32_t seed = 7;
  Bytes bits;
  const Bytes out = bandsOfPage(256, 3, [&seed](uint32_t, uint32_t) {
    // A fixed linear congruential sequence gives dots that the band stage sends as raw bits rather
    // than coded.
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  }, &bits);
  Bytes expected = frameHeader('R', 10 + 3 * 32 / 4);
  // Ten words precede the 3 × 32 = 96 bytes of bits; the line count is the third (byte 8) and the
  // position, 2 − 255 = −253, the eighth (byte 28).
  for (uint32_t v : {256u, 32u, 3u, 256u, 96u, 96u, 0u, static_cast<uint32_t>(-253), 0u, 1u}) {
    append32(&expected, v);
  }
  expected.insert(expected.end(), bits.begin(), bits.end());
  EXPECT_EQ(out, expected);
}

TEST(BandStage, PageOf600LinesIsSentInThreeBands) {
  const Bytes out = bandsOfPage(64, 600, [](uint32_t x, uint32_t y) {
    return static_cast<uint8_t>((x * 4 + y) & 0xFF);
  }, nullptr);
  // Walk the frames: heights and positions of the bands.
  std::vector<std::pair<uint32_t, int32_t>> bands;
  size_t at = 0;
  // Each frame advances the walk by its 12-byte header plus 4 bytes per unit, so the walk must
  // land exactly on the end of the output.
  while (at + 12 <= out.size()) {
    uint32_t units;
    std::memcpy(&units, &out[at + 4], 4);
    const char letter = static_cast<char>(out[at + 3]);
    const uint8_t* p = &out[at + 12];
    uint32_t lines;
    int32_t position;
    // Coded and raw frames keep the line count and position at different payload offsets.
    std::memcpy(&lines, p + (letter == 'B' ? 12 : 8), 4);
    std::memcpy(&position, p + (letter == 'B' ? 40 : 28), 4);
    bands.push_back({lines, position});
    at += 12 + 4 * static_cast<size_t>(units);
  }
  EXPECT_EQ(at, out.size());
  EXPECT_EQ(bands, (std::vector<std::pair<uint32_t, int32_t>>{{256, 0}, {256, 256}, {88, 344}}));
}

}  // namespace
}  // namespace hbr
