// Fuzz target: hbrdecode's stream decoder on an arbitrary device stream.
// It must never crash or read outside the stream, and every page it hands
// over must hold as many image bytes as its geometry says.
#include <cstdio>
#include <cstdlib>

#include "decoder/stream_decoder.h"
#include "fuzz_target.h"

namespace {

void checkPage(void*, hbrdecode::DecodedPage&& page) {
  if (page.image.size() != static_cast<size_t>(page.lineStride) * page.height) {
    std::fprintf(stderr, "page of %u lines of %u bytes holds %zu bytes\n", page.height,
                 page.lineStride, page.image.size());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hbrdecode::MemoryBytes memory{data, size, 0};
  const hbrdecode::ByteSource source = hbrdecode::memoryByteSource(&memory);
  hbrdecode::DecodeSink sink;
  sink.page = checkPage;
  const hbrdecode::StreamSummary summary = hbrdecode::decodeStreamFrom(source, sink);
  if (!summary.ok && summary.errorOffset > size) {
    std::fprintf(stderr, "error at byte %zu of %zu\n", summary.errorOffset, size);
    std::abort();
  }
  return 0;
}
