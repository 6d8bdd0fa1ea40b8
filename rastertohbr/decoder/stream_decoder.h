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
// The decoder holds one page at a time, so its memory stays near one page
// image and one command, however long the stream.
constexpr uint32_t kMaxLineStride = 4096;          // bytes per 1-bit line
constexpr uint32_t kMaxBandLines = 256;            // lines in one band
constexpr uint64_t kMaxPageImageBytes = 256u << 20;  // one rebuilt page
// Bands of one page: enough for the tallest page the filter sends.
constexpr size_t kMaxBandsPerPage = 65536;
// Largest command payload: a coded band's header and data twice the size of
// the largest raw band (coded data never needs that much).
constexpr size_t kMaxCommandPayload = 52 + 2 * size_t{kMaxBandLines} * kMaxLineStride;

struct DecodedBand {
  char kind = 'R';          // 'R' raw or 'B' coded
  uint32_t lineStride = 0;  // bytes per line
  uint32_t lines = 0;       // band height
  int32_t position = 0;     // band position field
  uint32_t codedLength = 0; // B only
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

// How a decoding ended.
struct StreamSummary {
  bool ok = false;
  bool outOfMemory = false;  // an allocation failed (error says for what)
  bool readFailed = false;   // the source reported an error
  size_t errorOffset = 0;    // byte where the problem was found
  std::string error;         // why, when !ok
  JobFields job;
  size_t pageCount = 0;      // complete pages handed to the sink
};

// Where the stream's bytes come from: read returns the count of bytes put in
// `buffer` (at most `size`), 0 at the end of the stream, -1 on an error.
struct ByteSource {
  void* context = nullptr;
  long (*read)(void* context, uint8_t* buffer, size_t size) = nullptr;
};

// Bytes held in memory, read from the start.
struct MemoryBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
};

// A source that reads `bytes`, which must outlive it.
ByteSource memoryByteSource(MemoryBytes* bytes);

// Where the decoded stream goes as it is decoded: one description per
// command, and each complete page (closed by a page end), which the sink may
// keep or drop; the decoder forgets it.
struct DecodeSink {
  void* context = nullptr;
  void (*line)(void* context, const std::string& line) = nullptr;
  void (*page)(void* context, DecodedPage&& page) = nullptr;
};

// Decodes a stream from `source` into `sink`, one command and one page at a
// time. On the first problem it stops; what was handed to the sink stays.
StreamSummary decodeStreamFrom(const ByteSource& source, const DecodeSink& sink);

struct StreamResult {
  bool ok = false;
  size_t errorOffset = 0;  // byte where the problem was found
  std::string error;       // why, when !ok
  std::vector<std::string> lines;  // one description per command
  JobFields job;
  std::vector<DecodedPage> pages;  // complete pages (closed by a page end)
};

// Decodes a whole stream held in memory, keeping every description and
// page. Never reads outside `data`; on the first problem it stops, keeping
// what was decoded before it.
StreamResult decodeStream(const uint8_t* data, size_t size);

}  // namespace hbrdecode
