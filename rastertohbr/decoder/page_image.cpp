/*
 * Writes a 1-bit page, held as rows of packed bytes, to a PBM or PNG file, and reads a binary PBM
 * back into the same layout. writePbm puts a text header in front of the rows and leaves them
 * unchanged. writePng inverts each byte, starts each row with a filter byte, deflates the whole
 * image with zlib and wraps it in IHDR, IDAT and IEND chunks built by appendChunk. Both writers
 * end in writeAll, which reports a failed open, write or close as false.
 */
#include "page_image.h"

#include <zlib.h>

#include <cstdio>
#include <memory>

namespace hbrdecode {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void putBigEndian32(std::vector<uint8_t>* out, uint32_t value) {
  out->push_back(static_cast<uint8_t>(value >> 24));
  out->push_back(static_cast<uint8_t>(value >> 16));
  out->push_back(static_cast<uint8_t>(value >> 8));
  out->push_back(static_cast<uint8_t>(value));
}

// Lays out a PNG chunk as big-endian length, four type bytes, body and CRC-32; the CRC covers the
// type and body but not the length, which is why typeAt is taken before the type bytes are
// appended.
void appendChunk(std::vector<uint8_t>* png, const char type[4], const std::vector<uint8_t>& body) {
  putBigEndian32(png, static_cast<uint32_t>(body.size()));
  const size_t typeAt = png->size();
  png->insert(png->end(), type, type + 4);
  png->insert(png->end(), body.begin(), body.end());
  const uLong crc = crc32(0L, png->data() + typeAt, static_cast<uInt>(4 + body.size()));
  putBigEndian32(png, static_cast<uint32_t>(crc));
}

bool writeAll(const std::string& path, const uint8_t* data, size_t size) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  if (size != 0 && std::fwrite(data, 1, size, file.get()) != size) return false;
  // The handle is released and closed by hand so that fclose's result can be checked, since
  // buffered data may fail to reach the file only on close; releasing first keeps FileCloser from
  // closing it a second time.
  return std::fclose(file.release()) == 0;
}

}  // namespace

bool writePbm(const std::string& path, const std::vector<uint8_t>& bits, uint32_t lineStride,
              uint32_t height) {
  if (bits.size() != static_cast<size_t>(lineStride) * height) return false;
  char header[64];
  // The width is given in dots, eight per byte, so a stride of 32 bytes and 300 lines gives the
  // header "P4\n256 300\n".
  const int n = std::snprintf(header, sizeof header, "P4\n%u %u\n", lineStride * 8u, height);
  std::vector<uint8_t> out(header, header + n);
  out.insert(out.end(), bits.begin(), bits.end());
  return writeAll(path, out.data(), out.size());
}

bool writePng(const std::string& path, const std::vector<uint8_t>& bits, uint32_t lineStride,
              uint32_t height) {
  if (bits.size() != static_cast<size_t>(lineStride) * height) return false;
  // PNG greyscale of depth 1 has 0 for black, so the dots are inverted; each
  // line starts with filter type 0.
  std::vector<uint8_t> raw;
  // Each line takes one extra byte for its filter type, so 100 lines of 32 bytes need 3300 bytes.
  raw.reserve((static_cast<size_t>(lineStride) + 1) * height);
  for (uint32_t line = 0; line < height; ++line) {
    raw.push_back(0);
    const uint8_t* row = bits.data() + static_cast<size_t>(line) * lineStride;
    for (uint32_t b = 0; b < lineStride; ++b) raw.push_back(static_cast<uint8_t>(~row[b]));
  }
  // compressBound gives the worst-case deflate size; packed is trimmed to the size compress2
  // actually wrote.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) {
    return false;
  }
  packed.resize(packedSize);

  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> png(kSignature, kSignature + 8);
  std::vector<uint8_t> ihdr;
  putBigEndian32(&ihdr, lineStride * 8u);
  putBigEndian32(&ihdr, height);
  ihdr.push_back(1);  // bit depth
  ihdr.push_back(0);  // greyscale
  ihdr.push_back(0);  // deflate
  ihdr.push_back(0);  // adaptive filtering
  ihdr.push_back(0);  // no interlace
  appendChunk(&png, "IHDR", ihdr);
  appendChunk(&png, "IDAT", packed);
  appendChunk(&png, "IEND", {});
  return writeAll(path, png.data(), png.size());
}

bool readPbm(const std::string& path, std::vector<uint8_t>* bits, uint32_t* width,
             uint32_t* height) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  unsigned w = 0, h = 0;
  // The header must be "P4", two numbers and then exactly one newline byte before the rows; the
  // spaces in the format also let fscanf skip other whitespace between the fields.
  if (std::fscanf(file.get(), "P4 %u %u", &w, &h) != 2 || std::fgetc(file.get()) != '\n') {
    return false;
  }
  // Each side is capped at 2^20 to bound the buffer; a height of 0 is accepted and gives an empty
  // image.
  if (w == 0 || w > (1u << 20) || h > (1u << 20)) return false;
  // Lines are rounded up to whole bytes, so a width of 250 dots takes 32 bytes per line.
  const size_t bytes = static_cast<size_t>((w + 7) / 8) * h;
  bits->assign(bytes, 0);
  if (bytes != 0 && std::fread(bits->data(), 1, bytes, file.get()) != bytes) return false;
  *width = w;
  *height = h;
  return true;
}

}  // namespace hbrdecode
