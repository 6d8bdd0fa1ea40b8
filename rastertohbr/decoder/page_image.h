// Writing a rebuilt 1-bit page as a PBM or PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hbrdecode {

// `bits` holds `height` lines of `lineStride` bytes, most significant bit
// first, 1 a printed (black) dot. Returns false on a write error.
bool writePbm(const std::string& path, const std::vector<uint8_t>& bits, uint32_t lineStride,
              uint32_t height);
bool writePng(const std::string& path, const std::vector<uint8_t>& bits, uint32_t lineStride,
              uint32_t height);

// Reads a binary PBM (P4) as written by writePbm; false if it is not one.
bool readPbm(const std::string& path, std::vector<uint8_t>* bits, uint32_t* width,
             uint32_t* height);

}  // namespace hbrdecode
