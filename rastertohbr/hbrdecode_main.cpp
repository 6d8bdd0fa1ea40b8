// hbrdecode: shows what a host raster command stream tells the device, one
// line per command, checks its framing, and writes every page as an image.
//
//   hbrdecode [-o PREFIX] [-f pbm|png] [FILE]
//
// Reads FILE, or standard input when FILE is missing or "-". With -o each
// page is written to PREFIX-N.pbm (or .png) as soon as it is complete, so
// memory stays near one page however long the stream. Exit status 0 when the
// stream is sound, 1 when it is broken (the message says at which byte and
// why) or an image cannot be written, 2 for bad arguments or unreadable
// input, 3 when there is not enough memory for a page.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/page_image.h"
#include "decoder/stream_decoder.h"

namespace {

constexpr int kExitSound = 0;
constexpr int kExitBroken = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoMemory = 3;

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

long readFile(void* context, uint8_t* buffer, size_t size) {
  std::FILE* in = static_cast<std::FILE*>(context);
  const size_t got = std::fread(buffer, 1, size, in);
  if (got == 0 && std::ferror(in)) return -1;
  return static_cast<long>(got);
}

struct Output {
  std::string prefix;
  std::string imageFormat;
  size_t pagesWritten = 0;
  bool writeFailed = false;
};

void printLine(void*, const std::string& line) { std::printf("%s\n", line.c_str()); }

void writePage(void* context, hbrdecode::DecodedPage&& page) {
  Output& output = *static_cast<Output*>(context);
  const size_t number = ++output.pagesWritten;
  if (output.prefix.empty()) return;
  const std::string path =
      output.prefix + "-" + std::to_string(number) + "." + output.imageFormat;
  const bool written = output.imageFormat == "png"
                           ? hbrdecode::writePng(path, page.image, page.lineStride, page.height)
                           : hbrdecode::writePbm(path, page.image, page.lineStride, page.height);
  if (!written) {
    std::fprintf(stderr, "hbrdecode: cannot write %s\n", path.c_str());
    output.writeFailed = true;
  } else {
    std::printf("page %zu: %u x %u pixels written to %s\n", number, page.lineStride * 8u,
                page.height, path.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  Output output;
  output.imageFormat = "pbm";
  const char* inputPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return std::fflush(stdout) == 0 ? 0 : 2;
    }
    if (arg == "-o" && i + 1 < argc) {
      output.prefix = argv[++i];
    } else if (arg == "-f" && i + 1 < argc) {
      output.imageFormat = argv[++i];
      if (output.imageFormat != "pbm" && output.imageFormat != "png") {
        usage();
        return kExitUsage;
      }
    } else if ((arg == "-" || arg[0] != '-') && inputPath == nullptr) {
      inputPath = argv[i];
    } else {
      usage();
      return kExitUsage;
    }
  }

  std::FILE* in = stdin;
  if (inputPath != nullptr && std::strcmp(inputPath, "-") != 0) {
    in = std::fopen(inputPath, "rb");
    if (in == nullptr) {
      std::fprintf(stderr, "hbrdecode: %s: %s\n", inputPath, std::strerror(errno));
      return kExitUsage;
    }
  }

  hbrdecode::ByteSource source{in, readFile};
  hbrdecode::DecodeSink sink;
  sink.context = &output;
  sink.line = printLine;
  sink.page = writePage;
  const hbrdecode::StreamSummary result = hbrdecode::decodeStreamFrom(source, sink);
  if (in != stdin) std::fclose(in);
  std::printf("pages %zu\n", result.pageCount);
  std::fflush(stdout);

  if (result.readFailed) {
    std::fputs("hbrdecode: cannot read the stream\n", stderr);
    return kExitUsage;
  }
  if (result.outOfMemory) {
    std::fprintf(stderr, "hbrdecode: %s (at byte %zu)\n", result.error.c_str(),
                 result.errorOffset);
    return kExitNoMemory;
  }
  if (!result.ok) {
    std::fprintf(stderr, "hbrdecode: broken stream at byte %zu: %s\n", result.errorOffset,
                 result.error.c_str());
    return kExitBroken;
  }
  return output.writeFailed ? kExitBroken : kExitSound;
}
