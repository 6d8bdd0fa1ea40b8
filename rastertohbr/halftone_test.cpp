/*
 * Checks the tone table against hand-computed entries and checks which values the threshold matrix
 * holds. It also compares halftoneRows byte for byte with a one-pixel-at-a-time reference on flat,
 * pseudo-random and mostly blank input, with the zero-word shortcut both taken and skipped.
 */
#include "halftone.h"

#include <gtest/gtest.h>

#include <vector>

namespace hbr {
namespace {

// With both settings zero, buildToneTable skips both branches, so every entry equals its index.
TEST(ToneTable, ZeroSettingsGiveIdentity) {
  const ToneTable table = buildToneTable(0, 0);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(table[v], v) << v;
}

struct ToneCase {
  int contrast;
  int brightness;  // minus CaBrightness
  int sample;
  int expected;
};

TEST(ToneTable, ContrastAndBrightnessCases) {
  const ToneCase cases[] = {
      {100, 0, 200, 255}, {100, 0, 100, 72},   {100, 0, 128, 128}, {-100, 0, 0, 64},
      {-100, 0, 255, 191}, {0, -20, 100, 74},  {0, 20, 0, 25},     {0, -1, 255, 253},
      {0, -20, 0, 0},      {0, 20, 255, 255},  {0, 1, 0, 1},       {100, -20, 100, 46},
  };
  for (const ToneCase& c : cases) {
    EXPECT_EQ(buildToneTable(c.contrast, c.brightness)[c.sample], c.expected)
        << "contrast " << c.contrast << " brightness " << c.brightness << " sample " << c.sample;
  }
}

// These counts are what make the flat-band results hold: with no 255 present, a sample of 255
// exceeds every threshold and a sample of 0 exceeds none.
TEST(ThresholdMatrix, HoldsEveryValueOnceExceptDoubled254AndNo255) {
  int count[256] = {};
  for (int r = 0; r < kMatrixSize; ++r)
    for (int c = 0; c < kMatrixSize; ++c) ++count[kThresholdMatrix[r][c]];
  for (int v = 0; v < 254; ++v) EXPECT_EQ(count[v], 1) << v;
  EXPECT_EQ(count[254], 2);
  EXPECT_EQ(count[255], 0);
  EXPECT_EQ(kThresholdMatrix[6][13], 254);
  EXPECT_EQ(kThresholdMatrix[14][5], 254);
}

// Reference: one pixel at a time, straight from the definition.
std::vector<uint8_t> referenceHalftone(const std::vector<uint8_t>& samples, size_t width,
                                       size_t rows, const ToneTable& tone) {
  // The output starts at zero and only ones are ORed in, so a bit is set exactly where the
  // adjusted sample exceeds its threshold.
  std::vector<uint8_t> bits(width / 8 * rows, 0);
  for (size_t r = 0; r < rows; ++r)
    for (size_t x = 0; x < width; ++x)
      if (tone[samples[r * width + x]] > kThresholdMatrix[r % 16][x % 16])
        bits[r * (width / 8) + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return bits;
}

TEST(Halftone, FlatBands) {
  const size_t width = 256, rows = 32;
  const ToneTable identity = buildToneTable(0, 0);
  for (int level : {0, 255}) {
    std::vector<uint8_t> samples(width * rows, static_cast<uint8_t>(level));
    // Prefilling with 0x5A catches any byte that halftoneRows leaves unwritten, since neither
    // expected value is 0x5A.
    std::vector<uint8_t> bits(width / 8 * rows, 0x5A);
    halftoneRows(samples.data(), bits.data(), width, rows, identity);
    for (uint8_t b : bits) ASSERT_EQ(b, level ? 0xFF : 0x00);
  }
  // Samples of 128: in every 16 x 16 tile exactly the cells with threshold 0..127.
  std::vector<uint8_t> samples(width * rows, 128);
  std::vector<uint8_t> bits(width / 8 * rows, 0);
  halftoneRows(samples.data(), bits.data(), width, rows, identity);
  for (size_t r = 0; r < rows; ++r)
    for (size_t x = 0; x < width; ++x) {
      const bool dot = (bits[r * width / 8 + x / 8] >> (7 - x % 8)) & 1;
      // A tone of 128 exceeds a threshold only when that threshold is 127 or less.
      ASSERT_EQ(dot, kThresholdMatrix[r % 16][x % 16] <= 127) << r << "," << x;
    }
}

TEST(Halftone, MatchesPixelDefinitionAndLeavesLaterRowsAlone) {
  // 37 rows is not a multiple of 16, so the last rows start the matrix over partway through.
  const size_t width = 512, rows = 37;
  std::vector<uint8_t> samples(width * rows);
  uint32_t seed = 12345;
  for (uint8_t& s : samples) {
    // Linear congruential steps keep the samples pseudo-random but identical on every run.
    seed = seed * 1103515245u + 12345u;
    s = static_cast<uint8_t>(seed >> 16);
  }
  const ToneTable tone = buildToneTable(30, -10);
  // One extra row of 0xA5 must survive untouched, which shows that nothing is written past `rows`
  // rows.
  std::vector<uint8_t> bits(width / 8 * (rows + 1), 0xA5);
  halftoneRows(samples.data(), bits.data(), width, rows, tone);
  const std::vector<uint8_t> expected = referenceHalftone(samples, width, rows, tone);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bits.begin()));
  for (size_t i = width / 8 * rows; i < bits.size(); ++i) EXPECT_EQ(bits[i], 0xA5);
}

TEST(Halftone, MostlyBlankSamplesWithAndWithoutAScreenOnBlankPaper) {
  // Sparse ink on blank paper; with brightness raised (bri 20) blank paper
  // itself prints a light screen.
  const size_t width = 256, rows = 48;
  std::vector<uint8_t> samples(width * rows, 0);
  uint32_t seed = 99;
  // Gaps of 1 to 29 samples leave many runs of eight zeros, so the zero-word shortcut is exercised
  // alongside ordinary bytes.
  for (size_t i = 0; i < samples.size(); i += 1 + seed % 29) {
    seed = seed * 1103515245u + 12345u;
    samples[i] = static_cast<uint8_t>(seed >> 13);
  }
  // The second table maps 0 to 25, so tone[0] is not 0 and the shortcut is off. Blank paper then
  // prints a dot wherever a threshold is below 25.
  for (const ToneTable& tone : {buildToneTable(0, 0), buildToneTable(0, 20)}) {
    std::vector<uint8_t> bits(width / 8 * rows, 0x5A);
    halftoneRows(samples.data(), bits.data(), width, rows, tone);
    EXPECT_EQ(bits, referenceHalftone(samples, width, rows, tone)) << "tone[0] " << int(tone[0]);
  }
}

}  // namespace
}  // namespace hbr
