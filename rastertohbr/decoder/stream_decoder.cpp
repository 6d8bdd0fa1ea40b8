/*
 * Parses a host raster command stream incrementally from a ByteSource. After a four-byte magic, it
 * reads 12-byte frames of ESC $ 0, a command letter, a little-endian payload length in 4-byte
 * units and "@@@@", then reads the payload and passes it to Decoder::command. A Stage value
 * enforces the order J, D, C, S, G, then pages made of P, R or B bands and F, and then either E
 * followed by T or T alone. Bands are checked, decoded (coded ones through decodeCodedBand) and
 * copied into the current page image; F hands the page to the sink and starts an empty one. The
 * first problem is recorded in the StreamSummary and ends the run.
 */
#include "stream_decoder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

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
  // units counts 16-bit units, so p must hold 2 x units bytes; the user field of J is 16 units, or
  // 32 bytes.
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
  // Quote and backslash get a backslash in front, and bytes outside printable ASCII become \xNN,
  // so a line-feed byte inside a title is shown as \x0A.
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

// The printf format attribute lets the compiler check each call's arguments against its format
// string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  // vsnprintf truncates a result longer than 511 characters and always terminates it, so buffer is
  // a valid string.
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

// Where the decoder is in the stream's command order.
enum class Stage { Job, Title, Copies, Setup, Graphics, BetweenPages, InPage, Closing, Done };

// Gives the letters allowed at each stage for error messages; it must list the same letters as the
// allowed table in command.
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

// Holds all state of one decoding. payload and bits are buffers reused from command to command;
// page is the page being built; consumed is the stream offset of the next unread byte and is the
// source of error offsets.
struct Decoder {
  ByteSource source;
  DecodeSink sink;
  StreamSummary result;
  Stage stage = Stage::Job;
  DecodedPage page;
  std::vector<uint8_t> payload;  // the current command's payload
  std::vector<uint8_t> bits;     // the current band's rows
  size_t consumed = 0;           // bytes read from the source so far

  // Each call overwrites any earlier error. It always returns false, so callers can write return
  // fail(...).
  bool fail(size_t offset, const std::string& why) {
    result.ok = false;
    result.errorOffset = offset;
    result.error = why;
    return false;
  }

  void describe(size_t offset, const std::string& line) {
    // Each description starts with the offset right-aligned in eight columns and a space, so
    // offset 0 gives seven spaces, "0" and a space; the tests strip these nine characters.
    if (sink.line != nullptr) sink.line(sink.context, format("%8zu ", offset) + line);
  }

  // Reads up to `size` bytes; returns how many arrived before the end of the
  // stream, or -1 after a read error (reported).
  long readUpTo(uint8_t* buffer, size_t size) {
    size_t got = 0;
    // A source may deliver fewer bytes than asked for, so reading goes on until size bytes have
    // arrived or the source returns 0; a short count therefore means the stream has ended.
    while (got < size) {
      const long count = source.read(source.context, buffer + got, size - got);
      if (count < 0) {
        result.readFailed = true;
        fail(consumed + got, "the stream cannot be read");
        return -1;
      }
      if (count == 0) break;
      got += static_cast<size_t>(count);
    }
    // consumed advances only by the bytes delivered, so after a short read it points at the end of
    // the stream.
    consumed += got;
    return static_cast<long>(got);
  }

  // Places a band's lines into the page image, growing it as needed.
  bool placeBand(size_t offset, const DecodedBand& band) {
    const int64_t firstLine =
        static_cast<int64_t>(band.position) + kNominalBandLines - static_cast<int64_t>(band.lines);
    if (firstLine < 0) {
      return fail(offset, format("band of %u lines at position %d starts above the page",
                                 band.lines, band.position));
    }
    // The first band fixes the page's stride, and every later band must match it.
    if (page.lineStride == 0) page.lineStride = band.lineStride;
    if (band.lineStride != page.lineStride) {
      return fail(offset, format("band line stride %u differs from the page's %u",
                                 band.lineStride, page.lineStride));
    }
    const uint64_t end = static_cast<uint64_t>(firstLine) + band.lines;
    // end stays below 2^32 and the stride is at most 4096 (checkBandGeometry has run), so the
    // product fits in 64 bits; the test keeps one page image within 256 MiB.
    if (end * page.lineStride > kMaxPageImageBytes) {
      return fail(offset, format("band at position %d lies beyond the largest page decoded",
                                 band.position));
    }
    // The image only grows. Lines not covered by any band stay zero, which means blank, and a band
    // that overlaps an earlier one overwrites its lines.
    if (end > page.height) {
      page.height = static_cast<uint32_t>(end);
      page.image.resize(static_cast<size_t>(end) * page.lineStride, 0);
    }
    // At this point bits holds exactly lines x stride bytes: the raw byte counts or the size check
    // in decodeCodedBand guarantee it.
    std::memcpy(page.image.data() + static_cast<size_t>(firstLine) * page.lineStride,
                bits.data(), bits.size());
    return true;
  }

  bool keepBand(size_t offset, DecodedBand&& band) {
    // Caps the band list so that a stream of tiny bands cannot grow it without bound.
    if (page.bands.size() >= kMaxBandsPerPage) {
      return fail(offset, format("page has more than %zu bands", kMaxBandsPerPage));
    }
    page.bands.push_back(std::move(band));
    return true;
  }

  // Geometry words shared by R and B; checks them against each other.
  bool checkBandGeometry(size_t offset, uint32_t width, uint32_t stride, uint32_t lines,
                         uint32_t nominal) {
    // The stride must be a multiple of 32 from 32 to 4096 bytes, and the width must be exactly
    // eight dots per stride byte.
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
    // The payload is counted in 4-byte units: a raw band of 256 lines of 32 bytes has 40 + 8192
    // bytes, or 2058 units.
    const size_t payload = static_cast<size_t>(units) * 4;
    if (payload < kRawBandHeader) return fail(offset, "raw band shorter than its header");
    const uint32_t width = le32(p), stride = le32(p + 4), lines = le32(p + 8);
    if (!checkBandGeometry(offset, width, stride, lines, le32(p + 12))) return false;
    const uint32_t bytes = le32(p + 16);
    // Both byte-count words must equal stride x lines, and the payload must hold exactly the
    // header and those bytes.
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
    // The position is word 7 of the header, read as a signed value so that bands can lie before a
    // full band's start.
    band.position = static_cast<int32_t>(le32(p + 28));
    bits.assign(p + kRawBandHeader, p + kRawBandHeader + bytes);
    describe(offset, format("R length %u width %u stride %u lines %u position %d", units,
                            width, stride, lines, band.position));
    // The band is placed before it is kept, so a band that cannot be placed is never added to
    // page.bands.
    if (!placeBand(offset, band)) return false;
    return keepBand(offset, std::move(band));
  }

  bool codedBand(size_t offset, const uint8_t* p, uint32_t units) {
    const size_t payload = static_cast<size_t>(units) * 4;
    if (payload < kCodedBandHeader) return fail(offset, "coded band shorter than its header");
    // Words 0 and 5 must hold these fixed values before any other field is trusted.
    if (le32(p) != 0x00010000u || le32(p + 20) != 0x00000100u) {
      return fail(offset, "coded band marker words are wrong");
    }
    const uint32_t width = le32(p + 4), stride = le32(p + 8), lines = le32(p + 12);
    if (!checkBandGeometry(offset, width, stride, lines, le32(p + 16))) return false;
    const uint32_t coded = le32(p + 28), padded = le32(p + 32);
    // The padded length must be the coded length rounded up to a multiple of 32, so 3 coded bytes
    // give 32 and 33 give 64. A coded length of 0 is refused.
    if (coded == 0 || padded != ((static_cast<uint64_t>(coded) + 31) / 32) * 32) {
      return fail(offset, format("coded length %u and padded length %u do not agree", coded,
                                 padded));
    }
    // Only the first coded bytes go to decodeCodedBand; the padding after them is not decoded.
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
    describe(offset, format("B length %u width %u stride %u lines %u position %d coded %u "
                            "padded %u",
                            units, width, stride, lines, band.position, coded, padded));
    std::string why;
    if (!decodeCodedBand(p + kCodedBandHeader, coded, stride, lines, &bits, &why)) {
      return fail(offset, "coded band cannot be decoded: " + why);
    }
    if (!placeBand(offset, band)) return false;
    return keepBand(offset, std::move(band));
  }

  bool command(size_t offset, char letter, const uint8_t* p, uint32_t units) {
    struct Fixed {
      char letter;
      uint32_t units;
    };
    // Fixed payload lengths in units; R and B are absent because their length depends on the band.
    static const Fixed kFixed[] = {{'J', 13}, {'D', 16}, {'C', 1}, {'S', 2}, {'G', 3},
                                   {'P', 3},  {'F', 1},  {'E', 0}, {'T', 0}};
    // The length is checked before the order, so a command with the wrong length is reported as
    // such even when it is also out of place.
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
        // The J payload is a four-byte version, 16 widened units of user name from byte 4 and 14
        // plain bytes of time stamp from byte 36, within 52 bytes.
        if (std::memcmp(p, "0100", 4) != 0) return fail(offset, "job header version is not 0100");
        job.user = widenedText(p + 4, 16);
        // The time stamp is taken as 14 bytes as they stand, not as widened text.
        job.timeStamp.assign(reinterpret_cast<const char*>(p + 36), 14);
        describe(offset, format("J length 13 version 0100 user %s time %s",
                                      quoted(job.user).c_str(), quoted(job.timeStamp).c_str()));
        stage = Stage::Title;
        return true;
      case 'D':
        job.title = widenedText(p, 32);
        describe(offset, "D length 16 title " + quoted(job.title));
        stage = Stage::Copies;
        return true;
      case 'C':
        job.copies = le16(p);
        job.collate = p[2];
        describe(offset, format("C length 1 copies %u collate %u", job.copies, job.collate));
        stage = Stage::Setup;
        return true;
      case 'S':
        job.mediaPosition = le16(p);
        job.duplexMode = le16(p + 2);
        job.feeding = le16(p + 4);
        job.engineSpeed = le16(p + 6);
        describe(offset, format("S length 2 media-position %u duplex %u feeding %u "
                                      "engine-speed %u",
                                      job.mediaPosition, job.duplexMode, job.feeding,
                                      job.engineSpeed));
        stage = Stage::Graphics;
        return true;
      case 'G':
        // G holds six words; only the first two are kept, and the other four appear only in the
        // description.
        job.resolution[0] = le16(p);
        job.resolution[1] = le16(p + 2);
        describe(offset, format("G length 3 resolution %u %u constants %u %u %u %u",
                                      job.resolution[0], job.resolution[1], le16(p + 4),
                                      le16(p + 6), le16(p + 8), le16(p + 10)));
        stage = Stage::BetweenPages;
        return true;
      case 'P':
        // P starts a fresh page, and its fields are read at fixed byte offsets.
        page = DecodedPage();
        page.orientationClass = p[0];
        page.rotationCode = p[2];
        page.paperWidth = le16(p + 4);
        page.paperLength = le16(p + 6);
        page.mediaCode = p[8];
        page.mediaType = le16(p + 10);
        describe(offset, format("P length 3 class %u rotation %u width %u length %u media %u "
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
        describe(offset, format("F length 1 end-of-copy %u", page.endOfCopy));
        ++result.pageCount;
        // The page is moved out to the sink, or dropped when no page callback is set; it is then
        // reset so that the moved-from object is not reused.
        if (sink.page != nullptr) sink.page(sink.context, std::move(page));
        page = DecodedPage();
        stage = Stage::BetweenPages;
        return true;
      case 'E':
        // E only marks the closing of the last copy, after which T must follow.
        job.closingOfLastCopy = true;
        describe(offset, "E length 0");
        stage = Stage::Closing;
        return true;
      case 'T':
        describe(offset, "T length 0");
        stage = Stage::Done;
        return true;
      default:
        // run refuses any letter outside JDCSGPRBFET before calling command, so this branch is
        // reached only if the two lists differ.
        return fail(offset, format("unknown command letter 0x%02X", static_cast<unsigned char>(letter)));
    }
  }

  void run() {
    uint8_t magic[sizeof kMagic];
    const long got = readUpTo(magic, sizeof magic);
    if (got < 0) return;
    // A stream shorter than four bytes, the empty one included, fails here at offset 0.
    if (static_cast<size_t>(got) < sizeof kMagic) {
      fail(0, format("stream of %ld bytes is too short for the magic WTGQ", got));
      return;
    }
    if (std::memcmp(magic, kMagic, sizeof kMagic) != 0) {
      fail(0, "stream does not begin with the magic WTGQ");
      return;
    }
    describe(0, "magic WTGQ");
    for (;;) {
      const size_t offset = consumed;
      uint8_t frame[kFrameBytes];
      const long frameBytes = readUpTo(frame, kFrameBytes);
      if (frameBytes < 0) return;
      // A stream that ends exactly at a frame boundary ends the loop. After T, any further byte
      // fails at its own offset, but a clean end does not.
      if (frameBytes == 0) break;
      if (stage == Stage::Done) {
        fail(offset, "bytes after the end-of-job command");
        return;
      }
      if (static_cast<size_t>(frameBytes) < kFrameBytes) {
        fail(offset, format("truncated command frame: %ld of 12 bytes", frameBytes));
        return;
      }
      if (frame[0] != 0x1B || frame[1] != 0x24 || frame[2] != 0x30) {
        fail(offset, format("no command introducer ESC $ 0 (found %02X %02X %02X)", frame[0],
                            frame[1], frame[2]));
        return;
      }
      const char letter = static_cast<char>(frame[3]);
      // strchr also finds the string's terminating zero, so a zero letter must be refused
      // separately.
      if (std::strchr("JDCSGPRBFET", letter) == nullptr || letter == 0) {
        fail(offset, format("unknown command letter 0x%02X", frame[3]));
        return;
      }
      if (std::memcmp(frame + 8, "@@@@", 4) != 0) {
        // The offset points at the "@@@@" field, eight bytes into the frame.
        fail(offset + 8, format("command %c frame lacks @@@@", letter));
        return;
      }
      const uint32_t units = le32(frame + 4);
      const uint64_t payloadBytes = static_cast<uint64_t>(units) * 4;
      // units can be as large as 2^32 - 1, which is about 16 GiB, so the limit (52 + 2 x 256 x
      // 4096 = 2097204 bytes) is checked before the buffer is resized.
      if (payloadBytes > kMaxCommandPayload) {
        fail(offset, format("command %c announces %llu payload bytes, more than any command "
                            "holds (%zu)",
                            letter, static_cast<unsigned long long>(payloadBytes),
                            kMaxCommandPayload));
        return;
      }
      payload.resize(static_cast<size_t>(payloadBytes));
      const long payloadGot = readUpTo(payload.data(), payload.size());
      if (payloadGot < 0) return;
      // A short payload read means the stream ended inside the command; the error is reported at
      // the start of the frame.
      if (static_cast<uint64_t>(payloadGot) < payloadBytes) {
        fail(offset, format("command %c announces %llu payload bytes but only %ld remain", letter,
                            static_cast<unsigned long long>(payloadBytes), payloadGot));
        return;
      }
      if (!command(offset, letter, payload.data(), units)) return;
    }
    // A stream that ends at any stage other than Done fails at the end offset and names what was
    // expected next.
    if (stage != Stage::Done) {
      fail(consumed, format("stream ends without the end-of-job command T (expected %s)",
                            expectedAt(stage)));
      return;
    }
    // ok is set only here, after T and a clean end of the stream.
    result.ok = true;
  }
};

}  // namespace

StreamSummary decodeStreamFrom(const ByteSource& source, const DecodeSink& sink) {
  Decoder decoder;
  decoder.source = source;
  decoder.sink = sink;
  // A source without a read function fails at offset 0, before the decoder reads anything.
  if (source.read == nullptr) {
    decoder.fail(0, "no data");
    return decoder.result;
  }
  // Page images, band rows and payloads are sized by the stream within the
  // limits above; an allocation that fails all the same is reported, not
  // taken for a crash.
  try {
    decoder.run();
  } catch (const std::bad_alloc&) {
    decoder.result.outOfMemory = true;
    // The count names the page in progress, one past the pages already handed over.
    decoder.fail(decoder.consumed, format("not enough memory to decode page %zu",
                                          decoder.result.pageCount + 1));
  }
  return decoder.result;
}

namespace {

long readMemory(void* context, uint8_t* buffer, size_t size) {
  MemoryBytes* bytes = static_cast<MemoryBytes*>(context);
  // position must not exceed size. The count never goes past the end, so reads return 0 from then
  // on.
  const size_t count = std::min(size, bytes->size - bytes->position);
  if (count != 0) std::memcpy(buffer, bytes->data + bytes->position, count);
  bytes->position += count;
  return static_cast<long>(count);
}

}  // namespace

ByteSource memoryByteSource(MemoryBytes* bytes) { return ByteSource{bytes, readMemory}; }

StreamResult decodeStream(const uint8_t* data, size_t size) {
  StreamResult result;
  // Null data with size 0 is accepted: it reads as an empty stream and fails as too short for the
  // magic.
  if (data == nullptr && size != 0) {
    result.error = "no data";
    return result;
  }
  MemoryBytes memory{data, size, 0};
  const ByteSource source = memoryByteSource(&memory);
  DecodeSink sink;
  sink.context = &result;
  // These lambdas capture nothing, so they convert to the plain function pointers DecodeSink
  // holds; context points at result.
  sink.line = [](void* context, const std::string& line) {
    static_cast<StreamResult*>(context)->lines.push_back(line);
  };
  sink.page = [](void* context, DecodedPage&& page) {
    static_cast<StreamResult*>(context)->pages.push_back(std::move(page));
  };
  // Descriptions and pages reach result through the sink, and the summary supplies the remaining
  // fields.
  const StreamSummary summary = decodeStreamFrom(source, sink);
  result.ok = summary.ok;
  result.errorOffset = summary.errorOffset;
  result.error = summary.error;
  result.job = summary.job;
  return result;
}

}  // namespace hbrdecode
