#include "stream_decoder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "band_decoder.h"

namespace hbrdecode {

namespace {

constexpr size_t kFrameBytes = 12;
constexpr uint8_t kMagic[4] = {'W', 'T', 'G', 'Q'};
constexpr uint32_t kNominalBandLines = 256;
constexpr size_t kRawBandHeader = 40;
constexpr size_t kCodedBandHeader = 52;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Widened text: 16-bit units whose low byte is the character; stops at the
// first zero unit.
std::string widenedText(const uint8_t* p, size_t units) {
  std::string text;
  for (size_t i = 0; i < units; ++i) {
    const uint16_t unit = le16(p + 2 * i);
    if (unit == 0) break;
    text.push_back(static_cast<char>(unit & 0xFF));
  }
  return text;
}

// Printable form of a text for the command listing.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

// Where the decoder is in the stream's command order.
enum class Stage { Job, Title, Copies, Setup, Graphics, BetweenPages, InPage, Closing, Done };

const char* expectedAt(Stage stage) {
  switch (stage) {
    case Stage::Job: return "J";
    case Stage::Title: return "D";
    case Stage::Copies: return "C";
    case Stage::Setup: return "S";
    case Stage::Graphics: return "G";
    case Stage::BetweenPages: return "P, E or T";
    case Stage::InPage: return "R, B or F";
    case Stage::Closing: return "T";
    case Stage::Done: return "nothing";
  }
  return "?";
}

struct Decoder {
  const uint8_t* data = nullptr;
  size_t size = 0;
  StreamResult result;
  Stage stage = Stage::Job;
  DecodedPage page;

  bool fail(size_t offset, const std::string& why) {
    result.ok = false;
    result.errorOffset = offset;
    result.error = why;
    return false;
  }

  // Places a band's lines into the page image, growing it as needed.
  bool placeBand(size_t offset, const DecodedBand& band) {
    const int64_t firstLine =
        static_cast<int64_t>(band.position) + kNominalBandLines - static_cast<int64_t>(band.lines);
    if (firstLine < 0) {
      return fail(offset, format("band of %u lines at position %d starts above the page",
                                 band.lines, band.position));
    }
    if (page.lineStride == 0) page.lineStride = band.lineStride;
    if (band.lineStride != page.lineStride) {
      return fail(offset, format("band line stride %u differs from the page's %u",
                                 band.lineStride, page.lineStride));
    }
    const uint64_t end = static_cast<uint64_t>(firstLine) + band.lines;
    if (end * page.lineStride > kMaxPageImageBytes) {
      return fail(offset, format("band at position %d lies beyond the largest page decoded",
                                 band.position));
    }
    if (end > page.height) {
      page.height = static_cast<uint32_t>(end);
      page.image.resize(static_cast<size_t>(end) * page.lineStride, 0);
    }
    std::memcpy(page.image.data() + static_cast<size_t>(firstLine) * page.lineStride,
                band.bits.data(), band.bits.size());
    return true;
  }

  // Geometry words shared by R and B; checks them against each other.
  bool checkBandGeometry(size_t offset, uint32_t width, uint32_t stride, uint32_t lines,
                         uint32_t nominal) {
    if (stride == 0 || stride % 32 != 0 || stride > kMaxLineStride) {
      return fail(offset, format("line stride %u is not a multiple of 32 from 32 to %u", stride,
                                 kMaxLineStride));
    }
    if (width != 8u * stride) {
      return fail(offset, format("line width %u is not 8 x line stride %u", width, stride));
    }
    if (lines == 0 || lines > kMaxBandLines) {
      return fail(offset, format("band height %u is not from 1 to %u", lines, kMaxBandLines));
    }
    if (nominal != kNominalBandLines) {
      return fail(offset, format("nominal band height %u is not 256", nominal));
    }
    return true;
  }

  bool rawBand(size_t offset, const uint8_t* p, uint32_t units) {
    const size_t payload = static_cast<size_t>(units) * 4;
    if (payload < kRawBandHeader) return fail(offset, "raw band shorter than its header");
    const uint32_t width = le32(p), stride = le32(p + 4), lines = le32(p + 8);
    if (!checkBandGeometry(offset, width, stride, lines, le32(p + 12))) return false;
    const uint32_t bytes = le32(p + 16);
    if (bytes != stride * lines || le32(p + 20) != bytes) {
      return fail(offset, format("raw band byte counts %u and %u are not %u lines x %u bytes",
                                 bytes, le32(p + 20), lines, stride));
    }
    if (payload != kRawBandHeader + bytes) {
      return fail(offset, format("raw band length %u units does not match %u band bytes", units,
                                 bytes));
    }
    DecodedBand band;
    band.kind = 'R';
    band.lineStride = stride;
    band.lines = lines;
    band.position = static_cast<int32_t>(le32(p + 28));
    band.bits.assign(p + kRawBandHeader, p + kRawBandHeader + bytes);
    result.lines.push_back(format("R length %u width %u stride %u lines %u position %d", units,
                                  width, stride, lines, band.position));
    if (!placeBand(offset, band)) return false;
    page.bands.push_back(std::move(band));
    return true;
  }

  bool codedBand(size_t offset, const uint8_t* p, uint32_t units) {
    const size_t payload = static_cast<size_t>(units) * 4;
    if (payload < kCodedBandHeader) return fail(offset, "coded band shorter than its header");
    if (le32(p) != 0x00010000u || le32(p + 20) != 0x00000100u) {
      return fail(offset, "coded band marker words are wrong");
    }
    const uint32_t width = le32(p + 4), stride = le32(p + 8), lines = le32(p + 12);
    if (!checkBandGeometry(offset, width, stride, lines, le32(p + 16))) return false;
    const uint32_t coded = le32(p + 28), padded = le32(p + 32);
    if (coded == 0 || padded != ((static_cast<uint64_t>(coded) + 31) / 32) * 32) {
      return fail(offset, format("coded length %u and padded length %u do not agree", coded,
                                 padded));
    }
    if (payload != kCodedBandHeader + static_cast<size_t>(padded)) {
      return fail(offset, format("coded band length %u units does not match padded length %u",
                                 units, padded));
    }
    DecodedBand band;
    band.kind = 'B';
    band.lineStride = stride;
    band.lines = lines;
    band.position = static_cast<int32_t>(le32(p + 40));
    band.codedLength = coded;
    result.lines.push_back(format("B length %u width %u stride %u lines %u position %d coded %u "
                                  "padded %u",
                                  units, width, stride, lines, band.position, coded, padded));
    std::string why;
    if (!decodeCodedBand(p + kCodedBandHeader, coded, stride, lines, &band.bits, &why)) {
      return fail(offset, "coded band cannot be decoded: " + why);
    }
    if (!placeBand(offset, band)) return false;
    page.bands.push_back(std::move(band));
    return true;
  }

  bool command(size_t offset, char letter, const uint8_t* p, uint32_t units) {
    struct Fixed {
      char letter;
      uint32_t units;
    };
    static const Fixed kFixed[] = {{'J', 13}, {'D', 16}, {'C', 1}, {'S', 2}, {'G', 3},
                                   {'P', 3},  {'F', 1},  {'E', 0}, {'T', 0}};
    for (const Fixed& f : kFixed) {
      if (f.letter == letter && f.units != units) {
        return fail(offset, format("command %c has length %u, not %u", letter, units, f.units));
      }
    }
    const bool allowed =
        (stage == Stage::Job && letter == 'J') || (stage == Stage::Title && letter == 'D') ||
        (stage == Stage::Copies && letter == 'C') || (stage == Stage::Setup && letter == 'S') ||
        (stage == Stage::Graphics && letter == 'G') ||
        (stage == Stage::BetweenPages && (letter == 'P' || letter == 'E' || letter == 'T')) ||
        (stage == Stage::InPage && (letter == 'R' || letter == 'B' || letter == 'F')) ||
        (stage == Stage::Closing && letter == 'T');
    if (!allowed) {
      return fail(offset, format("command %c where %s was expected", letter, expectedAt(stage)));
    }
    JobFields& job = result.job;
    switch (letter) {
      case 'J':
        if (std::memcmp(p, "0100", 4) != 0) return fail(offset, "job header version is not 0100");
        job.user = widenedText(p + 4, 16);
        job.timeStamp.assign(reinterpret_cast<const char*>(p + 36), 14);
        result.lines.push_back(format("J length 13 version 0100 user %s time %s",
                                      quoted(job.user).c_str(), quoted(job.timeStamp).c_str()));
        stage = Stage::Title;
        return true;
      case 'D':
        job.title = widenedText(p, 32);
        result.lines.push_back("D length 16 title " + quoted(job.title));
        stage = Stage::Copies;
        return true;
      case 'C':
        job.copies = le16(p);
        job.collate = p[2];
        result.lines.push_back(format("C length 1 copies %u collate %u", job.copies, job.collate));
        stage = Stage::Setup;
        return true;
      case 'S':
        job.mediaPosition = le16(p);
        job.duplexMode = le16(p + 2);
        job.feeding = le16(p + 4);
        job.engineSpeed = le16(p + 6);
        result.lines.push_back(format("S length 2 media-position %u duplex %u feeding %u "
                                      "engine-speed %u",
                                      job.mediaPosition, job.duplexMode, job.feeding,
                                      job.engineSpeed));
        stage = Stage::Graphics;
        return true;
      case 'G':
        job.resolution[0] = le16(p);
        job.resolution[1] = le16(p + 2);
        result.lines.push_back(format("G length 3 resolution %u %u constants %u %u %u %u",
                                      job.resolution[0], job.resolution[1], le16(p + 4),
                                      le16(p + 6), le16(p + 8), le16(p + 10)));
        stage = Stage::BetweenPages;
        return true;
      case 'P':
        page = DecodedPage();
        page.orientationClass = p[0];
        page.rotationCode = p[2];
        page.paperWidth = le16(p + 4);
        page.paperLength = le16(p + 6);
        page.mediaCode = p[8];
        page.mediaType = le16(p + 10);
        result.lines.push_back(format("P length 3 class %u rotation %u width %u length %u media %u "
                                      "media-type %u",
                                      page.orientationClass, page.rotationCode, page.paperWidth,
                                      page.paperLength, page.mediaCode, page.mediaType));
        stage = Stage::InPage;
        return true;
      case 'R':
        return rawBand(offset, p, units);
      case 'B':
        return codedBand(offset, p, units);
      case 'F':
        page.endOfCopy = p[0];
        result.lines.push_back(format("F length 1 end-of-copy %u", page.endOfCopy));
        result.pages.push_back(std::move(page));
        page = DecodedPage();
        stage = Stage::BetweenPages;
        return true;
      case 'E':
        job.closingOfLastCopy = true;
        result.lines.push_back("E length 0");
        stage = Stage::Closing;
        return true;
      case 'T':
        result.lines.push_back("T length 0");
        stage = Stage::Done;
        return true;
      default:
        return fail(offset, format("unknown command letter 0x%02X", static_cast<unsigned char>(letter)));
    }
  }

  void run() {
    if (size < sizeof kMagic) {
      fail(0, format("stream of %zu bytes is too short for the magic WTGQ", size));
      return;
    }
    if (std::memcmp(data, kMagic, sizeof kMagic) != 0) {
      fail(0, "stream does not begin with the magic WTGQ");
      return;
    }
    result.lines.push_back(format("%8d magic WTGQ", 0));
    size_t offset = sizeof kMagic;
    while (offset < size) {
      if (stage == Stage::Done) {
        fail(offset, format("%zu bytes after the end-of-job command", size - offset));
        return;
      }
      if (size - offset < kFrameBytes) {
        fail(offset, format("truncated command frame: %zu of 12 bytes", size - offset));
        return;
      }
      const uint8_t* frame = data + offset;
      if (frame[0] != 0x1B || frame[1] != 0x24 || frame[2] != 0x30) {
        fail(offset, format("no command introducer ESC $ 0 (found %02X %02X %02X)", frame[0],
                            frame[1], frame[2]));
        return;
      }
      const char letter = static_cast<char>(frame[3]);
      if (std::strchr("JDCSGPRBFET", letter) == nullptr || letter == 0) {
        fail(offset, format("unknown command letter 0x%02X", frame[3]));
        return;
      }
      if (std::memcmp(frame + 8, "@@@@", 4) != 0) {
        fail(offset + 8, format("command %c frame lacks @@@@", letter));
        return;
      }
      const uint32_t units = le32(frame + 4);
      const uint64_t payload = static_cast<uint64_t>(units) * 4;
      if (payload > size - offset - kFrameBytes) {
        fail(offset, format("command %c announces %llu payload bytes but only %zu remain", letter,
                            static_cast<unsigned long long>(payload),
                            size - offset - kFrameBytes));
        return;
      }
      const size_t before = result.lines.size();
      if (!command(offset, letter, frame + kFrameBytes, units)) return;
      for (size_t i = before; i < result.lines.size(); ++i) {
        result.lines[i] = format("%8zu ", offset) + result.lines[i];
      }
      offset += kFrameBytes + static_cast<size_t>(payload);
    }
    if (stage != Stage::Done) {
      fail(size, format("stream ends without the end-of-job command T (expected %s)",
                        expectedAt(stage)));
      return;
    }
    result.ok = true;
  }
};

}  // namespace

StreamResult decodeStream(const uint8_t* data, size_t size) {
  Decoder decoder;
  decoder.data = data;
  decoder.size = size;
  if (data == nullptr && size != 0) {
    decoder.fail(0, "no data");
    return decoder.result;
  }
  decoder.run();
  return decoder.result;
}

}  // namespace hbrdecode
