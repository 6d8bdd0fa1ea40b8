// Reads back a host raster command stream as sent to the device: checks its
// framing and command order, describes every command, and rebuilds the
// 1-bit pages from their raw and coded bands. Used by hbrdecode and by the
// tests of rastertohbr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hbrdecode {

// Limits that keep a hostile stream from asking for absurd amounts of memory.
constexpr uint32_t kMaxLineStride = 4096;          // bytes per 1-bit line
constexpr uint32_t kMaxBandLines = 256;            // lines in one band
constexpr uint64_t kMaxPageImageBytes = 256u << 20;  // one rebuilt page

struct DecodedBand {
  char kind = 'R';          // 'R' raw or 'B' coded
  uint32_t lineStride = 0;  // bytes per line
  uint32_t lines = 0;       // band height
  int32_t position = 0;     // band position field
  uint32_t codedLength = 0; // B only
  std::vector<uint8_t> bits;  // lines x lineStride bytes, 1 is a printed dot
};

struct DecodedPage {
  // Page-setup fields.
  uint8_t orientationClass = 0;
  uint8_t rotationCode = 0;
  uint16_t paperWidth = 0;
  uint16_t paperLength = 0;
  uint8_t mediaCode = 0;
  uint16_t mediaType = 0;
  uint8_t endOfCopy = 0;  // flag of the page end
  std::vector<DecodedBand> bands;
  // The page rebuilt from its bands: `height` lines of `lineStride` bytes,
  // line l at offset l x lineStride; lines no band covered are blank.
  uint32_t lineStride = 0;
  uint32_t height = 0;
  std::vector<uint8_t> image;
};

struct JobFields {
  std::string user;   // widened text, shown as its low bytes
  std::string title;
  std::string timeStamp;
  uint16_t copies = 0;
  uint8_t collate = 0;
  uint16_t mediaPosition = 0;
  uint16_t duplexMode = 0;
  uint16_t feeding = 0;
  uint16_t engineSpeed = 0;
  uint16_t resolution[2] = {0, 0};
  bool closingOfLastCopy = false;  // command E seen
};

struct StreamResult {
  bool ok = false;
  size_t errorOffset = 0;  // byte where the problem was found
  std::string error;       // why, when !ok
  std::vector<std::string> lines;  // one description per command
  JobFields job;
  std::vector<DecodedPage> pages;  // complete pages (closed by a page end)
};

// Decodes a whole stream. Never reads outside `data`; on the first problem it
// stops, keeping what was decoded before it.
StreamResult decodeStream(const uint8_t* data, size_t size);

}  // namespace hbrdecode
