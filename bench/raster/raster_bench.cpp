// Pages per second of rastertohbr on a dense 600 dpi A4 text page rendered by
// Ghostscript from a text of the system, and the time of its two costly
// stages, halftoning and band coding, on the same page.
#include <benchmark/benchmark.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "arith_coder.h"
#include "command_stream.h"
#include "halftone.h"
#include "page_setup.h"
#include "raster_driver.h"

namespace {

// ok is set only when rendering, reading back and parsing the first page header all succeed. Every
// benchmark checks it before using the other fields.
struct TextPage {
  std::string rasterPath;
  std::vector<uint8_t> rasterBytes;
  cups_page_header2_t header{};
  // One 8-bit sample per pixel, lineWidth samples per row; the bytes past cupsBytesPerLine stay 0.
  std::vector<uint8_t> samples;  // the page at the padded line width
  uint32_t lineWidth = 0;
  bool ok = false;
};

const TextPage& textPage() {
  // The immediately invoked lambda runs once, on the first call, so the page is rendered a single
  // time per process.
  static TextPage page = [] {
    TextPage p;
    char dir[] = "/tmp/raster-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) return p;
    const std::string d = dir;
    p.rasterPath = d + "/page.ras";
    // enscript typesets the text and Ghostscript renders only its first page as a 600 dpi, 8-bit
    // raster. Output is silenced, so a missing tool shows up only as a failed status.
    const std::string command =
        "enscript -q -M A4 -f Courier9 -p " + d + "/text.ps /usr/share/common-licenses/GPL-3 && "
        "gs -q -dSAFER -dBATCH -dNOPAUSE -dLastPage=1 -sDEVICE=cups -dcupsColorSpace=3 "
        "-dcupsBitsPerColor=8 -r600 -sPAPERSIZE=a4 -sOutputFile=" + p.rasterPath + " " + d +
        "/text.ps >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return p;
    std::FILE* f = std::fopen(p.rasterPath.c_str(), "rb");
    if (f == nullptr) return p;
    int c;
    while ((c = std::fgetc(f)) != EOF) p.rasterBytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    std::remove(p.rasterPath.c_str());
    std::remove((d + "/text.ps").c_str());
    rmdir(d.c_str());

    // The raster is replayed through a temporary file because cupsRasterOpen reads from a file
    // descriptor.
    std::FILE* in = std::tmpfile();
    std::fwrite(p.rasterBytes.data(), 1, p.rasterBytes.size(), in);
    std::rewind(in);
    cups_raster_t* r = cupsRasterOpen(fileno(in), CUPS_RASTER_READ);
    if (cupsRasterReadHeader2(r, &p.header)) {
      // lineStrideFor gives the bytes of a padded 1-bit row; times 8, it is that row's width in
      // samples.
      p.lineWidth = hbr::lineStrideFor(p.header.cupsWidth) * 8;
      p.samples.assign(static_cast<size_t>(p.lineWidth) * p.header.cupsHeight, 0);
      for (uint32_t y = 0; y < p.header.cupsHeight; ++y) {
        cupsRasterReadPixels(r, p.samples.data() + static_cast<size_t>(y) * p.lineWidth,
                             p.header.cupsBytesPerLine);
      }
      p.ok = true;
    }
    cupsRasterClose(r);
    std::fclose(in);
    return p;
  }();
  return page;
}

// The output sink accepts every byte and reports success, so writing costs only the call.
bool discard(void*, const uint8_t*, size_t) { return true; }

void WholeFilterTextPage(benchmark::State& state) {
  const TextPage& page = textPage();
  if (!page.ok) {
    state.SkipWithError("could not render the text page (gs, enscript)");
    return;
  }
  // The file is filled once; each iteration rewinds it and opens a fresh raster stream, so every
  // run reads the same page.
  std::FILE* in = std::tmpfile();
  std::fwrite(page.rasterBytes.data(), 1, page.rasterBytes.size(), in);
  for (auto _ : state) {
    std::rewind(in);
    cups_raster_t* r = cupsRasterOpen(fileno(in), CUPS_RASTER_READ);
    CommandOutput out{discard, nullptr, nullptr, false};
    hbr::RasterJobIo io;
    io.raster = r;
    io.out = &out;
    const int status = hbr::runRasterJob("bench", "text page", "1", "PageSize=A4", io);
    cupsRasterClose(r);
    // A failed job marks the benchmark as errored, and the loop ends at its next check.
    if (status != hbr::kExitOk) state.SkipWithError("the job failed");
  }
  std::fclose(in);
  // One page per iteration, so the rate of iterations over time is pages per second.
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void HalftoneTextPage(benchmark::State& state) {
  const TextPage& page = textPage();
  if (!page.ok) {
    state.SkipWithError("could not render the text page");
    return;
  }
  const hbr::ToneTable tone = hbr::buildToneTable(0, 0);
  // One band of 256 rows of 1-bit output is reused for every band, so only the last band's bits
  // remain.
  std::vector<uint8_t> bits(page.lineWidth / 8 * 256);
  for (auto _ : state) {
    // Bands of 256 rows, the last one shorter: a 7016-row page gives 27 full bands and one of 104
    // rows.
    for (uint32_t y = 0; y < page.header.cupsHeight; y += 256) {
      const uint32_t rows = std::min<uint32_t>(256, page.header.cupsHeight - y);
      hbr::halftoneRows(page.samples.data() + static_cast<size_t>(y) * page.lineWidth, bits.data(),
                        page.lineWidth, rows, tone);
    }
    benchmark::DoNotOptimize(bits.data());
  }
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void CodeTextPage(benchmark::State& state) {
  const TextPage& page = textPage();
  if (!page.ok) {
    state.SkipWithError("could not render the text page");
    return;
  }
  const hbr::ToneTable tone = hbr::buildToneTable(0, 0);
  const uint32_t stride = page.lineWidth / 8;
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * page.header.cupsHeight);
  // The page is halftoned once, outside the loop, so only the coding is timed.
  hbr::halftoneRows(page.samples.data(), bits.data(), page.lineWidth, page.header.cupsHeight, tone);
  std::vector<uint8_t> coded(static_cast<size_t>(stride) * 256);
  size_t codedBytes = 0;
  for (auto _ : state) {
    // Reset on each pass, so coded_bytes reports one page. A band not coded adds nothing.
    codedBytes = 0;
    for (uint32_t y = 0; y < page.header.cupsHeight; y += 256) {
      BandRequest request{};
      // The stride in bytes, expressed in 32-bit words.
      request.wordsPerRow = stride / 4;
      request.rows = std::min<uint32_t>(256, page.header.cupsHeight - y);
      request.bitmap = bits.data() + static_cast<size_t>(y) * stride;
      request.output = coded.data();
      uint32_t length = 0;
      if (encodeBand(&request, &length) == kEncodeCoded) codedBytes += length;
    }
  }
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["coded_bytes"] = static_cast<double>(codedBytes);
  // The size of the whole 1-bit page before coding, for comparison with coded_bytes.
  state.counters["raw_bytes"] = static_cast<double>(bits.size());
}

}  // namespace

BENCHMARK(WholeFilterTextPage)->Unit(benchmark::kMillisecond);
BENCHMARK(HalftoneTextPage)->Unit(benchmark::kMillisecond);
BENCHMARK(CodeTextPage)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
