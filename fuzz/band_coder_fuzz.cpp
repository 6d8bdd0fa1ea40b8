// Fuzz target: the band coder round trip. A band made from the input is
// coded and, when the coder says it is coded, decoded by libjbig, an
// independent T.82 implementation: the two must give the band back exactly,
// and the coded bytes must fit the raw band's size.
//
// Input: byte 0 chooses the words per row (1 to kMaxWords), byte 1 the rows
// (1 to 256); the rest are the band's bytes, row after row, and the band is
// blank where the input ends (as most of a page is).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "arith_coder.h"
#include "decoder/band_decoder.h"
#include "fuzz_target.h"

namespace {

// A page 27 inches wide at 600 dpi, the widest the filter sends.
constexpr uint32_t kMaxWords = 512;
constexpr uint32_t kMaxRows = 256;
constexpr size_t kGeometryBytes = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kGeometryBytes) return 0;
  const uint32_t words = data[0] % kMaxWords + 1;
  const uint32_t rows = data[1] % kMaxRows + 1;
  const size_t bandBytes = static_cast<size_t>(words) * 4 * rows;
  std::vector<uint8_t> band(bandBytes, 0);
  const size_t given = std::min(bandBytes, size - kGeometryBytes);
  std::copy(data + kGeometryBytes, data + kGeometryBytes + given, band.begin());

  std::vector<uint8_t> coded(bandBytes, 0);
  BandRequest request{words, rows, band.data(), coded.data()};
  uint32_t codedLength = 0;
  const int status = encodeBand(&request, &codedLength);
  if (status == kEncodeTooLarge) return 0;
  if (status != kEncodeCoded || codedLength == 0 || codedLength > bandBytes) {
    std::fprintf(stderr, "coder status %d, length %u for %zu band bytes\n", status, codedLength,
                 bandBytes);
    std::abort();
  }
  std::vector<uint8_t> decoded;
  std::string why;
  if (!hbrdecode::decodeCodedBand(coded.data(), codedLength, words * 4, rows, &decoded, &why)) {
    std::fprintf(stderr, "libjbig cannot decode the band: %s\n", why.c_str());
    std::abort();
  }
  if (decoded != band) {
    std::fprintf(stderr, "band of %u words x %u rows decodes to other bits\n", words, rows);
    std::abort();
  }
  return 0;
}
