// hbrdecode: shows what a host raster command stream tells the device, one
// line per command, checks its framing, and writes every page as an image.
//
//   hbrdecode [-o PREFIX] [-f pbm|png] [FILE]
//
// Reads FILE, or standard input when FILE is missing or "-". With -o each
// page is written to PREFIX-N.pbm (or .png). Exit status 0 when the stream is
// sound, 1 when it is broken (the message says at which byte and why), 2 for
// bad arguments or unreadable input.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/page_image.h"
#include "decoder/stream_decoder.h"

namespace {

// Largest stream read; far beyond any real job of the models.
constexpr size_t kMaxStreamBytes = size_t{2} << 30;
constexpr size_t kReadChunk = 1 << 16;

constexpr char kUsage[] = "usage: hbrdecode [-o PREFIX] [-f pbm|png] [FILE]\n";
constexpr char kHelp[] =
    "Shows what a host raster command stream tells the device: one line per\n"
    "command with its fields, then the page count. Reads FILE, or standard input\n"
    "when FILE is missing or \"-\". Every band is decoded.\n"
    "  -o PREFIX   write each page as PREFIX-N.pbm (or .png)\n"
    "  -f pbm|png  image format (default pbm)\n"
    "  -h, --help  show this text\n"
    "Exit status: 0 sound stream, 1 broken stream (the byte where it breaks is\n"
    "reported), 2 bad arguments or unreadable input.\n";

void usage() { std::fputs(kUsage, stderr); }

bool readStream(std::FILE* in, std::vector<uint8_t>* data) {
  uint8_t chunk[kReadChunk];
  for (;;) {
    const size_t got = std::fread(chunk, 1, sizeof chunk, in);
    if (got > kMaxStreamBytes - data->size()) {
      std::fputs("hbrdecode: stream too large\n", stderr);
      return false;
    }
    data->insert(data->end(), chunk, chunk + got);
    if (got < sizeof chunk) return !std::ferror(in);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string prefix;
  std::string imageFormat = "pbm";
  const char* inputPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return std::fflush(stdout) == 0 ? 0 : 2;
    }
    if (arg == "-o" && i + 1 < argc) {
      prefix = argv[++i];
    } else if (arg == "-f" && i + 1 < argc) {
      imageFormat = argv[++i];
      if (imageFormat != "pbm" && imageFormat != "png") {
        usage();
        return 2;
      }
    } else if ((arg == "-" || arg[0] != '-') && inputPath == nullptr) {
      inputPath = argv[i];
    } else {
      usage();
      return 2;
    }
  }

  std::vector<uint8_t> data;
  std::FILE* in = stdin;
  if (inputPath != nullptr && std::strcmp(inputPath, "-") != 0) {
    in = std::fopen(inputPath, "rb");
    if (in == nullptr) {
      std::fprintf(stderr, "hbrdecode: %s: %s\n", inputPath, std::strerror(errno));
      return 2;
    }
  }
  const bool readOk = readStream(in, &data);
  if (in != stdin) std::fclose(in);
  if (!readOk) {
    std::fputs("hbrdecode: cannot read the stream\n", stderr);
    return 2;
  }

  const hbrdecode::StreamResult result = hbrdecode::decodeStream(data.data(), data.size());
  for (const std::string& line : result.lines) std::printf("%s\n", line.c_str());
  std::printf("pages %zu\n", result.pages.size());

  int status = result.ok ? 0 : 1;
  if (!prefix.empty()) {
    for (size_t n = 0; n < result.pages.size(); ++n) {
      const hbrdecode::DecodedPage& page = result.pages[n];
      const std::string path = prefix + "-" + std::to_string(n + 1) + "." + imageFormat;
      const bool written =
          imageFormat == "png"
              ? hbrdecode::writePng(path, page.image, page.lineStride, page.height)
              : hbrdecode::writePbm(path, page.image, page.lineStride, page.height);
      if (!written) {
        std::fprintf(stderr, "hbrdecode: cannot write %s\n", path.c_str());
        status = 1;
      } else {
        std::printf("page %zu: %u x %u pixels written to %s\n", n + 1, page.lineStride * 8u,
                    page.height, path.c_str());
      }
    }
  }
  std::fflush(stdout);
  if (!result.ok) {
    std::fprintf(stderr, "hbrdecode: broken stream at byte %zu: %s\n", result.errorOffset,
                 result.error.c_str());
  }
  return status;
}
