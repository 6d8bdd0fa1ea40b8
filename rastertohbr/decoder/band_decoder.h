// Decoding of one coded band (a single T.82 stripe without header) with
// libjbig, the independent reference implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hbrdecode {

// Decodes `length` coded bytes (closing marker included) of a band of
// `lines` rows of `lineStride` bytes into `bits`. On failure returns false and
// says why in `error`.
bool decodeCodedBand(const uint8_t* coded, size_t length, uint32_t lineStride, uint32_t lines,
                     std::vector<uint8_t>* bits, std::string* error);

}  // namespace hbrdecode
