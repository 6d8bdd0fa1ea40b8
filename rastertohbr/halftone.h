// Tone adjustment and ordered-dither halftoning of 8-bit toner samples into
// one bit per pixel, for the host-based models.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace hbr {

// Entry v is the adjusted value of sample v (0 no toner, 255 full toner).
using ToneTable = std::array<uint8_t, 256>;

// Side of the clustered-dot threshold matrix, in pixels.
constexpr int kMatrixSize = 16;

// The 16 x 16 threshold matrix, indexed [row][column]. It never holds 255,
// so a full-toner sample prints every dot and a zero sample prints none.
extern const uint8_t kThresholdMatrix[kMatrixSize][kMatrixSize];

// Builds the tone table from the contrast value (CaContrast) and the
// brightness shift (minus CaBrightness). Single-precision arithmetic in the
// order the device's reference rendering uses, so output matches bit for bit.
ToneTable buildToneTable(int toneContrast, int toneBrightness);

// Halftones `rows` rows of `lineWidth` 8-bit samples (rows lineWidth bytes
// apart) into rows of lineWidth / 8 bytes (most significant bit first, 1 is a
// printed dot). lineWidth must be a multiple of 16. Row r uses matrix row
// r mod 16, which equals the page line mod 16 because bands start at
// multiples of 256.
void halftoneRows(const uint8_t* samples, uint8_t* bits, size_t lineWidth, size_t rows,
                  const ToneTable& tone);

}  // namespace hbr
