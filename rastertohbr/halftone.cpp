/*
 * Maps 8-bit toner samples through a 256-entry tone table and turns them into 1-bit dots by
 * comparing each adjusted sample with a 16 x 16 threshold matrix tiled over the page.
 * buildToneTable is computed once from contrast and brightness, and halftoneRows reads that table
 * for every pixel, so the table must be built before any rows are halftoned.
 */
#include "halftone.h"

#include <cstring>

namespace hbr {

const uint8_t kThresholdMatrix[kMatrixSize][kMatrixSize] = {
    {145, 185, 177, 137, 107, 67, 75, 115, 147, 187, 179, 139, 105, 65, 73, 113},
    {193, 241, 233, 161, 59, 11, 19, 91, 195, 243, 235, 163, 57, 9, 17, 89},
    {201, 249, 225, 169, 51, 3, 27, 83, 203, 251, 227, 171, 49, 1, 25, 81},
    {153, 217, 209, 129, 99, 35, 43, 123, 155, 219, 211, 131, 97, 33, 41, 121},
    {108, 68, 76, 116, 148, 188, 180, 140, 110, 70, 78, 118, 150, 190, 182, 142},
    {60, 12, 20, 92, 196, 244, 236, 164, 62, 14, 22, 94, 198, 246, 238, 166},
    {52, 4, 28, 84, 204, 252, 228, 172, 54, 6, 30, 86, 206, 254, 230, 174},
    {100, 36, 44, 124, 156, 220, 212, 132, 102, 38, 46, 126, 158, 222, 214, 134},
    {146, 186, 178, 138, 104, 64, 72, 112, 144, 184, 176, 136, 106, 66, 74, 114},
    {194, 242, 234, 162, 56, 8, 16, 88, 192, 240, 232, 160, 58, 10, 18, 90},
    {202, 250, 226, 170, 48, 0, 24, 80, 200, 248, 224, 168, 50, 2, 26, 82},
    {154, 218, 210, 130, 96, 32, 40, 120, 152, 216, 208, 128, 98, 34, 42, 122},
    {111, 71, 79, 119, 151, 191, 183, 143, 109, 69, 77, 117, 149, 189, 181, 141},
    {63, 15, 23, 95, 199, 247, 239, 167, 61, 13, 21, 93, 197, 245, 237, 165},
    {55, 7, 31, 87, 207, 254, 231, 175, 53, 5, 29, 85, 205, 253, 229, 173},
    {103, 39, 47, 127, 159, 223, 215, 135, 101, 37, 45, 125, 157, 221, 213, 133},
};

namespace {

// Clamps a single-precision value to a sample, truncating toward zero.
uint8_t clampToSample(float value) {
  // Values below zero and values at or above 255 saturate, and the rest are truncated rather than
  // rounded, so 25.5 becomes 25.
  if (value < 0.0f) return 0;
  if (value >= 255.0f) return 255;
  return static_cast<uint8_t>(static_cast<int>(value));
}

}  // namespace

// Contrast is applied first and brightness second, each clamped to a sample. Contrast 100 gives
// gain k = 0.25 + 0.75 + 1 = 2, so sample 100 becomes (100 - 128) x 2 + 128 = 72. Contrast -100
// gives k = 0.5, which pulls 0 up to 64.
ToneTable buildToneTable(int toneContrast, int toneBrightness) {
  ToneTable table{};
  const float con = static_cast<float>(toneContrast);
  const float bri = static_cast<float>(toneBrightness);
  for (int v = 0; v < 256; ++v) {
    int t = v;
    if (toneContrast != 0) {
      const float k = (2.5e-5f * con) * con + con * 0.0075f + 1.0f;
      const float x = static_cast<float>(v - 128) * k + 128.0f;
      t = clampToSample(x);
    }
    if (toneBrightness != 0) {
      // Brightness shifts by bri x 0.005 of full scale. A value of 20 adds 25.5, so 0 becomes 25,
      // and -1 subtracts 1.275, so 255 becomes 253.
      const float y = static_cast<float>(t) + (bri * 0.005f) * 255.0f;
      table[v] = clampToSample(y);
    } else {
      table[v] = static_cast<uint8_t>(t);
    }
  }
  return table;
}

void halftoneRows(const uint8_t* samples, uint8_t* bits, size_t lineWidth, size_t rows,
                  const ToneTable& tone) {
  const size_t bytesPerRow = lineWidth / 8;
  // Blank paper is most of a page. When blank stays blank (no threshold is
  // below 0), eight zero samples make a zero byte without looking them up.
  const bool blankStaysBlank = tone[0] == 0;
  for (size_t r = 0; r < rows; ++r) {
    // Row r of the band uses matrix row r mod 16, so the pattern repeats vertically every 16 rows.
    const uint8_t* matrixRow = kThresholdMatrix[r % kMatrixSize];
    const uint8_t* in = samples + r * lineWidth;
    uint8_t* out = bits + r * bytesPerRow;
    // The matrix column advances by 8 per output byte, so even bytes use
    // columns 0-7 and odd bytes columns 8-15.
    for (size_t b = 0; b < bytesPerRow; ++b) {
      // Pixel x = 8b + k sits at matrix column x mod 16, which equals (b & 1) x 8 + k.
      const uint8_t* thresholds = matrixRow + (b & 1) * 8;
      const uint8_t* px = in + b * 8;
      if (blankStaysBlank) {
        uint64_t eight;
        // memcpy reads the eight samples as one 64-bit word with no alignment or aliasing
        // requirement. A zero word means all eight samples are zero, whatever the byte order.
        std::memcpy(&eight, px, sizeof eight);
        if (eight == 0) {
          out[b] = 0;
          continue;
        }
      }
      unsigned value = 0;
      for (int k = 0; k < 8; ++k) {
        // Because the test is a strict >, a sample equal to its threshold prints no dot. Pixel k
        // lands in bit 7 - k, so the first pixel is 0x80.
        value = (value << 1) | (tone[px[k]] > thresholds[k] ? 1u : 0u);
      }
      out[b] = static_cast<uint8_t>(value);
    }
  }
}

}  // namespace hbr
