/*
 * Tests the rastertohbr job end to end. Raster streams are built with libcupsimage from per-pixel
 * sample functions, and some have header bytes patched in or appended by hand to get values
 * libcupsimage would not write or refuses to read. runJob feeds each stream through a temporary
 * file and readRasterInput, as the filter does, into runRasterJob with the output kept in memory.
 * It then decodes the command stream with the stream decoder. The decoded command letters,
 * end-of-copy flags, page images and status lines are compared with values worked out separately,
 * such as expectedPage's halftone computed pixel by pixel.
 */
#include "raster_driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "decoder/stream_decoder.h"
#include "halftone.h"
#include "page_setup.h"

namespace hbr {
namespace {

using Bytes = std::vector<uint8_t>;

// One page to write: its header, a sample function giving the toner amount at a pixel (0 none, 255
// full), how many lines to write, and a colour space to patch over the written header.
struct RasterPage {
  cups_page_header2_t header;
  std::function<uint8_t(uint32_t x, uint32_t y)> sample;  // toner amount
  // The default, UINT32_MAX, makes min(linesWritten, cupsHeight) the full height; any smaller
  // value writes only that many lines.
  uint32_t linesWritten = UINT32_MAX;                    // fewer cuts the page short
  uint32_t storedColorSpace = 0;  // when not 0, patched into the stream's header
};

// An 8-bit chunked K page at 600 dpi, one byte per pixel, on an A4 PageSize of 595 by 842 points.
// The memset leaves every other field 0, so Duplex, Tumble and the media fields are off unless a
// test sets them.
cups_page_header2_t greyHeader(uint32_t width, uint32_t height) {
  cups_page_header2_t h;
  std::memset(&h, 0, sizeof h);
  h.cupsWidth = width;
  h.cupsHeight = height;
  h.cupsBitsPerColor = 8;
  h.cupsBitsPerPixel = 8;
  h.cupsBytesPerLine = width;
  h.cupsColorSpace = CUPS_CSPACE_K;
  h.cupsColorOrder = CUPS_ORDER_CHUNKED;
  h.PageSize[0] = 595;
  h.PageSize[1] = 842;
  h.HWResolution[0] = h.HWResolution[1] = 600;
  return h;
}

// Every pixel of the page has the same toner level.
RasterPage flatPage(uint32_t width, uint32_t height, uint8_t level) {
  return {greyHeader(width, height), [level](uint32_t, uint32_t) { return level; }};
}

// Raster stream bytes written by libcupsimage, lines from each page's
// sample function (packed for 1-bit pages, inverted for grey pages).
Bytes rasterStream(const std::vector<RasterPage>& pages, bool compressed = false) {
  // libcupsimage writes into a temporary file, which is read back whole as the stream's bytes once
  // it is closed.
  std::FILE* tmp = std::tmpfile();
  cups_raster_t* r =
      cupsRasterOpen(fileno(tmp), compressed ? CUPS_RASTER_WRITE_COMPRESSED : CUPS_RASTER_WRITE);
  for (const RasterPage& page : pages) {
    cups_page_header2_t h = page.header;
    cupsRasterWriteHeader2(r, &h);
    // In the K colour space a sample is stored as the toner amount. Other spaces (SW, W) store
    // lightness, so the sample is inverted: toner 255 is stored as 0, and on a 1-bit page its bit
    // stays clear.
    const bool luminance = h.cupsColorSpace != CUPS_CSPACE_K;
    const uint32_t lines = std::min(page.linesWritten, h.cupsHeight);
    Bytes line(h.cupsBytesPerLine);
    for (uint32_t y = 0; y < lines; ++y) {
      std::fill(line.begin(), line.end(), 0);
      // x is bounded by the width and by the pixels the line buffer holds, and max(1, ...) keeps a
      // zero bits-per-pixel from dividing by zero. The 100000-byte longLines page still fills only
      // its 64 pixels. 24-bit and 16-bit pages get no samples at all, since only 8 and 1 bits per
      // pixel are written.
      for (uint32_t x = 0; x < h.cupsWidth && x < line.size() * 8 / std::max(1u, h.cupsBitsPerPixel); ++x) {
        uint8_t v = page.sample(x, y);
        if (luminance) v = static_cast<uint8_t>(255 - v);
        if (h.cupsBitsPerPixel == 8) {
          line[x] = v;
        } else if (h.cupsBitsPerPixel == 1 && v >= 128) {
          line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
      }
      // Each line is written at its full cupsBytesPerLine, so the stream holds exactly
      // bytesPerLine times the lines written per page.
      cupsRasterWritePixels(r, line.data(), static_cast<unsigned>(line.size()));
    }
  }
  cupsRasterClose(r);
  Bytes bytes;
  std::rewind(tmp);
  int c;
  while ((c = std::fgetc(tmp)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(tmp);
  // Values that libcupsimage would not write are patched into the stream:
  // the uncompressed stream is the sync word, then each header and its lines.
  size_t headerAt = 4;
  for (const RasterPage& page : pages) {
    if (page.storedColorSpace != 0 &&
        headerAt + sizeof(cups_page_header2_t) <= bytes.size()) {
      std::memcpy(&bytes[headerAt + offsetof(cups_page_header2_t, cupsColorSpace)],
                  &page.storedColorSpace, sizeof page.storedColorSpace);
    }
    // Moves to the next header. For flatPage(64, 4) that is sizeof(cups_page_header2_t) plus 64
    // times 4 bytes.
    headerAt += sizeof(cups_page_header2_t) +
                static_cast<size_t>(page.header.cupsBytesPerLine) *
                    std::min(page.linesWritten, page.header.cupsHeight);
  }
  return bytes;
}

// What one run of the job gave: exit status, raw device bytes, status lines and their decoding.
struct JobRun {
  int exitStatus = -1;
  Bytes output;
  std::string messages;
  hbrdecode::StreamResult decoded;
};

// Runs the job as the filter would, for user "alice" and title "Quarterly report". A nonzero
// cancelledFlag marks the job cancelled before its first page. outputOverride replaces the memory
// output, for the write-failure test.
JobRun runJob(const Bytes& raster, const std::string& options, const char* copies = "1",
              CommandOutput* outputOverride = nullptr, int cancelledFlag = 0) {
  JobRun run;
  std::FILE* in = std::tmpfile();
  // An empty raster leaves the file empty, so the job meets the end of the stream at its first
  // read.
  if (!raster.empty()) std::fwrite(raster.data(), 1, raster.size(), in);
  std::fflush(in);
  std::rewind(in);
  RasterInput input;
  input.fd = fileno(in);
  cups_raster_t* r = cupsRasterOpenIO(readRasterInput, &input, CUPS_RASTER_READ);
  CommandOutput out = memoryCommandOutput(&run.output);
  std::FILE* status = std::tmpfile();
  // Held in a volatile sig_atomic_t, the same type a SIGTERM handler would set.
  volatile std::sig_atomic_t cancelled = static_cast<std::sig_atomic_t>(cancelledFlag);
  RasterJobIo io;
  io.raster = r;
  io.input = &input;
  io.out = outputOverride ? outputOverride : &out;
  io.status = status;
  io.cancelled = &cancelled;
  run.exitStatus = runRasterJob("alice", "Quarterly report", copies, options.c_str(), io);
  // The raster is closed here, only after runRasterJob has returned.
  cupsRasterClose(r);
  std::fclose(in);
  std::rewind(status);
  int c;
  while ((c = std::fgetc(status)) != EOF) run.messages.push_back(static_cast<char>(c));
  std::fclose(status);
  // Even an empty output is decoded; tests that expect no output check run.output directly.
  run.decoded = hbrdecode::decodeStream(run.output.data(), run.output.size());
  return run;
}

// The command letters of a decoded stream, in order ("JDCSGPBBFET").
std::string letters(const hbrdecode::StreamResult& r) {
  // Decoder lines carry the command letter at column 9. Lines whose text there starts with "magic"
  // are not commands and are left out.
  std::string s;
  for (const std::string& line : r.lines) {
    const char letter = line[9];
    if (line.compare(9, 5, "magic") != 0) s += letter;
  }
  return s;
}

// One digit per decoded page, 1 where the page ends a copy. Two copies of three pages read
// "001001".
std::string endFlags(const hbrdecode::StreamResult& r) {
  std::string s;
  for (const auto& page : r.pages) s += static_cast<char>('0' + page.endOfCopy);
  return s;
}

// Halftone of a page computed pixel by pixel, at the padded line width.
Bytes expectedPage(const RasterPage& page, const ToneTable& tone) {
  // The width is rounded up to a multiple of 256 pixels, then given in bytes: 300 pixels give 512,
  // so 64 bytes; 64 or 200 pixels give 32 bytes.
  const uint32_t stride = (page.header.cupsWidth + 255) / 256 * 32;
  Bytes bits(static_cast<size_t>(stride) * page.header.cupsHeight, 0);
  for (uint32_t y = 0; y < page.header.cupsHeight; ++y)
    for (uint32_t x = 0; x < stride * 8; ++x)
      if (tone[x < page.header.cupsWidth ? page.sample(x, y) : 0] > kThresholdMatrix[y % 16][x % 16])
        bits[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return bits;
}

// Without Apple options no page count is given, so only the last page ends the copy, hence "01".
TEST(RasterJob, TwoPageJobWithoutAppleOptions) {
  std::vector<RasterPage> pages = {
      {greyHeader(300, 600), [](uint32_t x, uint32_t y) { return static_cast<uint8_t>((x + y) & 0xFF); }},
      {greyHeader(300, 100), [](uint32_t x, uint32_t) { return static_cast<uint8_t>(x < 150 ? 255 : 0); }},
  };
  const JobRun run = runJob(rasterStream(pages), "PageSize=A4");
  EXPECT_EQ(run.exitStatus, kExitOk);
  ASSERT_TRUE(run.decoded.ok) << run.decoded.error;
  const std::string seq = letters(run.decoded);
  EXPECT_EQ(seq.substr(0, 6), "JDCSGP");
  EXPECT_EQ(seq.substr(seq.size() - 2), "ET");
  EXPECT_EQ(endFlags(run.decoded), "01");
  // Each page sent gets one INFO line and one PAGE line with its count of 1, and the job ends with
  // the ready line.
  EXPECT_EQ(run.messages,
            "INFO: Printing page 1\nPAGE: 1 1\nINFO: Printing page 2\nPAGE: 2 1\n"
            "INFO: Ready to print.\n");
  EXPECT_EQ(run.decoded.job.user, "alice");
  EXPECT_EQ(run.decoded.job.title, "Quarterly report");
  EXPECT_EQ(run.decoded.job.resolution[0], 600);
  const ToneTable identity = buildToneTable(0, 0);
  ASSERT_EQ(run.decoded.pages.size(), 2u);
  const auto& first = run.decoded.pages[0];
  // 600 lines go out in bands of up to 256 lines: 256, 256, then 88.
  ASSERT_EQ(first.bands.size(), 3u);
  EXPECT_EQ(first.bands[2].lines, 88u);
  EXPECT_EQ(first.bands[2].position, 344);
  EXPECT_EQ(first.image, expectedPage(pages[0], identity));
  EXPECT_EQ(first.mediaCode, 8);
  EXPECT_EQ(first.paperWidth, 2099);
  const auto& second = run.decoded.pages[1];
  // The second page, 100 lines high, fits in one band.
  ASSERT_EQ(second.bands.size(), 1u);
  EXPECT_EQ(second.bands[0].position, -156);
  EXPECT_EQ(second.image, expectedPage(pages[1], identity));
}

// Copies come from the copies argument only within 1 to 9999; 10000, 65536, 0, -1, "2x", "junk"
// and the empty text give 1. The table also pins collation: "Collate=False" and a bare "collate"
// word turn it on with one device copy, while "collate=true" leaves it off with 3. Resolution is
// taken only with the "dpi" suffix. Feeding and EngineSpeed are on only for the exact value "On",
// not "on".
TEST(RasterJob, JobSettingsFromArgumentsAndOptions) {
  const Bytes raster = rasterStream({flatPage(64, 8, 0)});
  struct Case {
    std::string options;
    const char* copies;
    int expectCopies, expectCollate, expectResolution, expectFeeding, expectSpeed;
  } cases[] = {
      {"", "3", 3, 0, 600, 0, 0},
      {"media=A4 Collate=False", "3", 1, 1, 600, 0, 0},
      {"x=1 collate", "5", 1, 1, 600, 0, 0},
      {"collate=true", "3", 3, 0, 600, 0, 0},
      {"Resolution=300dpi", "1", 1, 0, 300, 0, 0},
      {"Resolution=600dpi", "1", 1, 0, 600, 0, 0},
      {"Resolution=300", "1", 1, 0, 600, 0, 0},
      {"Feeding=on EngineSpeed=On", "1", 1, 0, 600, 0, 1},
      {"Feeding=On EngineSpeed=off", "1", 1, 0, 600, 1, 0},
      {"", "junk", 1, 0, 600, 0, 0},
      {"", "9999", 9999, 0, 600, 0, 0},
      {"", "10000", 1, 0, 600, 0, 0},
      {"", "65536", 1, 0, 600, 0, 0},
      {"", "0", 1, 0, 600, 0, 0},
      {"", "-1", 1, 0, 600, 0, 0},
      {"", "2x", 1, 0, 600, 0, 0},
      {"", "", 1, 0, 600, 0, 0},
  };
  for (const Case& c : cases) {
    const JobRun run = runJob(raster, c.options, c.copies);
    ASSERT_TRUE(run.decoded.ok) << c.options;
    EXPECT_EQ(run.decoded.job.copies, c.expectCopies) << c.options;
    EXPECT_EQ(run.decoded.job.collate, c.expectCollate) << c.options;
    EXPECT_EQ(run.decoded.job.resolution[0], c.expectResolution) << c.options;
    EXPECT_EQ(run.decoded.job.resolution[1], c.expectResolution) << c.options;
    EXPECT_EQ(run.decoded.job.feeding, c.expectFeeding) << c.options;
    EXPECT_EQ(run.decoded.job.engineSpeed, c.expectSpeed) << c.options;
  }
}

// From the header, Duplex 1 gives long edge (1) and Duplex with Tumble 1 gives short edge (2). Any
// other Duplex or Tumble value prints one-sided. A PMDuplexing option overrides the header: 3
// gives 2, 0 gives 0, and 4, -70000 or a non-number give 0.
TEST(RasterJob, OnlyKnownDuplexModesReachTheDevice) {
  const std::string duplexing = "com.apple.print.PrintSettings.PMDuplexing..n.=";
  struct Case {
    unsigned headerDuplex, headerTumble;
    std::string options;
    int expected;
  } cases[] = {
      {0, 0, "", 0},           {1, 0, "", 1},           {1, 1, "", 2},
      {1, 7, "", 0},           {5, 0, "", 0},           {0xFFFFFFFFu, 1, "", 0},
      {0, 0, duplexing + "3", 2}, {0, 0, duplexing + "4", 0}, {1, 0, duplexing + "0", 0},
      {1, 1, duplexing + "-70000", 0}, {1, 1, duplexing + "x", 0},
  };
  for (const Case& c : cases) {
    RasterPage page = flatPage(64, 4, 0);
    page.header.Duplex = static_cast<cups_bool_t>(c.headerDuplex);
    page.header.Tumble = static_cast<cups_bool_t>(c.headerTumble);
    const JobRun run = runJob(rasterStream({page}), c.options);
    ASSERT_TRUE(run.decoded.ok) << run.decoded.error;
    EXPECT_EQ(run.decoded.job.duplexMode, c.expected)
        << c.headerDuplex << " " << c.headerTumble << " " << c.options;
  }
}

// With no Resolution option, 300 and 600 dpi rasters keep their own resolution, while a 150 dpi
// raster gives 600. A Resolution option always wins over the raster's.
TEST(RasterJob, ResolutionOfTheRasterWhenNoOptionNamesOne) {
  struct Case {
    unsigned rendered;
    std::string options;
    int expected;
  } cases[] = {{300, "", 300}, {600, "", 600}, {150, "", 600},
               {300, "Resolution=600dpi", 600}, {600, "Resolution=300dpi", 300}};
  for (const Case& c : cases) {
    RasterPage page = flatPage(64, 4, 0);
    page.header.HWResolution[0] = page.header.HWResolution[1] = c.rendered;
    const JobRun run = runJob(rasterStream({page}), c.options);
    ASSERT_TRUE(run.decoded.ok);
    EXPECT_EQ(run.decoded.job.resolution[0], c.expected) << c.rendered << " " << c.options;
  }
}

// MediaPosition 2 and cupsMediaType 5 come from the header unchanged in every case. The
// orientation, media code and duplex mode follow the options, as the table gives them. With no
// options, the header's Duplex and Tumble give short edge, and PMDuplexing=1 turns duplex off.
TEST(RasterJob, PageSetupFromHeaderAndOptions) {
  RasterPage page = flatPage(64, 4, 0);
  page.header.MediaPosition = 2;
  page.header.cupsMediaType = 5;
  page.header.Duplex = CUPS_TRUE;
  page.header.Tumble = CUPS_TRUE;
  struct Case {
    std::string options;
    int cls, rotation, media, duplex;
  } cases[] = {
      {"PageSize=A4 orientation-requested=4", 1, 3, 8, 2},
      {"media=Letter orientation-requested=5", 1, 1, 6, 2},
      {"PageSize=a4 media=A4 orientation-requested=6", 0, 2, 19, 2},
      {"", 0, 0, 0, 2},
      {"com.apple.print.PrintSettings.PMDuplexing..n.=1", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const JobRun run = runJob(rasterStream({page}), c.options);
    ASSERT_TRUE(run.decoded.ok) << c.options;
    ASSERT_EQ(run.decoded.pages.size(), 1u);
    const auto& p = run.decoded.pages[0];
    EXPECT_EQ(p.orientationClass, c.cls) << c.options;
    EXPECT_EQ(p.rotationCode, c.rotation) << c.options;
    EXPECT_EQ(p.mediaCode, c.media) << c.options;
    EXPECT_EQ(p.mediaType, 5) << c.options;
    EXPECT_EQ(run.decoded.job.mediaPosition, 2) << c.options;
    EXPECT_EQ(run.decoded.job.duplexMode, c.duplex) << c.options;
  }
}

// As the table shows, CaBrightness reaches the tone table with its sign flipped: 20 gives
// buildToneTable(0, -20). A non-numeric value counts as 0. The 256-pixel width makes the stride
// match the width, so no padding is compared.
TEST(RasterJob, ToneSettingsReachTheHalftone) {
  const RasterPage page = flatPage(256, 32, 100);
  struct Case {
    std::string options;
    int contrast, brightness;
  } cases[] = {{"CaBrightness=20", 0, -20}, {"CaBrightness=-20 CaContrast=100", 100, 20},
               {"CaBrightness=abc", 0, 0}};
  for (const Case& c : cases) {
    const JobRun run = runJob(rasterStream({page}), c.options);
    ASSERT_EQ(run.decoded.pages.size(), 1u);
    EXPECT_EQ(run.decoded.pages[0].image,
              expectedPage(page, buildToneTable(c.contrast, c.brightness)))
        << c.options;
  }
}

// Page k (1-based) of a copy test carries k dark columns of 16 pixels, so
// the decoded page tells which raster page was sent.
std::vector<RasterPage> numberedPages(int count, bool duplex) {
  // Each page is 256 pixels wide and 16 lines high. Page k is dark where x is below 16 k; with
  // duplex, every page's header sets Duplex.
  std::vector<RasterPage> pages;
  for (int k = 1; k <= count; ++k) {
    RasterPage page{greyHeader(256, 16),
                    [k](uint32_t x, uint32_t) { return static_cast<uint8_t>(x < 16u * k ? 255 : 0); }};
    page.header.Duplex = duplex ? CUPS_TRUE : CUPS_FALSE;
    pages.push_back(page);
  }
  return pages;
}

// k dark columns of 16 pixels fill 2 k bytes of the first line with 0xFF, so halving the count
// gives k.
int pageMarker(const hbrdecode::DecodedPage& page) {
  int dark = 0;
  for (uint32_t b = 0; b < page.lineStride; ++b) dark += page.image[b] == 0xFF ? 1 : 0;
  return dark / 2;
}

// With 3 pages per copy, duplex copies take 4 raster pages each, so raster page 4 is a pad page
// that is dropped. Pages 1, 2, 3, 5, 6 and 7 are sent, with copy ends after the third and sixth
// page sent. Page accounting counts pages sent, so the last PAGE line says 6 although raster page
// 7 was sent.
TEST(RasterJob, DuplexCopiesDropThePadPage) {
  const std::string options = "com.apple.print.PrintSettings.PMTotalBeginPages..n.=3";
  const JobRun run = runJob(rasterStream(numberedPages(7, true)), options);
  EXPECT_EQ(run.exitStatus, kExitOk);
  ASSERT_TRUE(run.decoded.ok) << run.decoded.error;
  ASSERT_EQ(run.decoded.pages.size(), 6u);
  std::vector<int> sent;
  for (const auto& p : run.decoded.pages) sent.push_back(pageMarker(p));
  EXPECT_EQ(sent, (std::vector<int>{1, 2, 3, 5, 6, 7}));
  EXPECT_EQ(endFlags(run.decoded), "001001");
  const std::string seq = letters(run.decoded);
  EXPECT_EQ(seq.substr(seq.size() - 3), "FET");
  EXPECT_NE(run.messages.find("PAGE: 6 1\n"), std::string::npos);
  EXPECT_EQ(run.messages.find("PAGE: 7"), std::string::npos);
}

TEST(RasterJob, SimplexCopiesSendEveryPage) {
  const std::string options = "com.apple.print.PrintSettings.PMTotalBeginPages..n.=3";
  const JobRun run = runJob(rasterStream(numberedPages(7, false)), options);
  // In simplex nothing is dropped. Copy ends fall after pages 3 and 6, and page 7 is flagged as
  // the job's last page.
  ASSERT_TRUE(run.decoded.ok) << run.decoded.error;
  ASSERT_EQ(run.decoded.pages.size(), 7u);
  EXPECT_EQ(endFlags(run.decoded), "0010011");
  const std::string seq = letters(run.decoded);
  EXPECT_EQ(seq.substr(seq.size() - 2), "FT");  // page 7 is not at a copy boundary: no E
}

// Pages per copy is ceil(total / (columns times rows)): 4 over 2 columns gives 2, and 5 over 2
// rows gives 3. A total of 0 counts as not given and yields 1. A row count of 0 gives 5 for 5
// pages, the same as a layout product of 1.
TEST(RasterJob, PagesPerCopy) {
  struct Case {
    const char* options;
    int expected;
    bool given;
  } cases[] = {
      {"com.apple.print.PrintSettings.PMTotalBeginPages..n.=4 "
       "com.apple.print.PrintSettings.PMLayoutColumns..n.=2", 2, true},
      {"com.apple.print.PrintSettings.PMTotalBeginPages..n.=5 "
       "com.apple.print.PrintSettings.PMLayoutRows..n.=2", 3, true},
      {"com.apple.print.PrintSettings.PMTotalBeginPages..n.=0", 1, false},
      {"com.apple.print.PrintSettings.PMTotalBeginPages..n.=5 "
       "com.apple.print.PrintSettings.PMLayoutRows..n.=0", 5, true},
      {"", 1, false},
  };
  for (const Case& c : cases) {
    cups_option_t* options = nullptr;
    const int n = cupsParseOptions(c.options, 0, &options);
    RasterJobState state;
    // Called directly with a rendered resolution of 600, on options parsed as CUPS would parse
    // them.
    readFirstPageOptions(c.options, n, options, 600, &state);
    cupsFreeOptions(n, options);
    EXPECT_EQ(pagesPerCopy(state), c.expected) << c.options;
    EXPECT_EQ(state.totalPagesGiven, c.given) << c.options;
  }
  // A zero page count behaves as if absent: only the last page ends a copy.
  const JobRun run = runJob(rasterStream(numberedPages(3, false)),
                            "com.apple.print.PrintSettings.PMTotalBeginPages..n.=0");
  ASSERT_TRUE(run.decoded.ok);
  EXPECT_EQ(endFlags(run.decoded), "001");
}

TEST(RasterJob, ConvertsOneBitAndGreyPagesExactly) {
  // Samples are only 0 or 255, so 8-bit and 1-bit encodings carry the same image. All four pages
  // must therefore give the halftone of the K page under the identity tone table.
  auto pattern = [](uint32_t x, uint32_t y) {
    return static_cast<uint8_t>(((x / 3 + y / 5) % 2) ? 255 : 0);
  };
  RasterPage toner{greyHeader(200, 40), pattern};
  RasterPage grey = toner;
  grey.header.cupsColorSpace = CUPS_CSPACE_SW;
  RasterPage oneBit = toner;
  oneBit.header.cupsBitsPerColor = oneBit.header.cupsBitsPerPixel = 1;
  // 200 pixels at 1 bit each fill 25 bytes.
  oneBit.header.cupsBytesPerLine = 25;
  RasterPage oneBitWhite = oneBit;
  oneBitWhite.header.cupsColorSpace = CUPS_CSPACE_W;
  const Bytes expected = expectedPage(toner, buildToneTable(0, 0));
  for (const RasterPage& page : {toner, grey, oneBit, oneBitWhite}) {
    const JobRun run = runJob(rasterStream({page}), "");
    EXPECT_EQ(run.exitStatus, kExitOk) << run.messages;
    ASSERT_EQ(run.decoded.pages.size(), 1u) << run.messages;
    EXPECT_EQ(run.decoded.pages[0].image, expected) << page.header.cupsColorSpace;
  }
}

TEST(RasterJob, EmptyOrGarbageInputFindsNoPages) {
  // An empty input and a PostScript text both yield no page. The job fails with a single error
  // line and writes nothing.
  for (const Bytes& input : {Bytes{}, Bytes{'%', '!', 'P', 'S', '\n', 'x', 'y', 'z'}}) {
    const JobRun run = runJob(input, "");
    EXPECT_EQ(run.exitStatus, kExitFailed);
    EXPECT_EQ(run.messages, "ERROR: No pages found!\n");
    EXPECT_TRUE(run.output.empty());
  }
}

// Headers the filter cannot print: 24-bit RGB, 16-bit samples, a width one beyond kMaxPageWidth, a
// colour space outside the enumeration, and bytes per line far from what the width needs.
std::vector<RasterPage> unprintablePages() {
  std::vector<RasterPage> pages;
  RasterPage rgb = flatPage(64, 4, 0);
  rgb.header.cupsColorSpace = CUPS_CSPACE_RGB;
  rgb.header.cupsBitsPerPixel = 24;
  rgb.header.cupsBytesPerLine = 192;
  pages.push_back(rgb);
  RasterPage sixteen = flatPage(64, 4, 0);
  sixteen.header.cupsBitsPerColor = sixteen.header.cupsBitsPerPixel = 16;
  sixteen.header.cupsBytesPerLine = 128;
  pages.push_back(sixteen);
  RasterPage wide = flatPage(kMaxPageWidth + 1, 1, 0);
  pages.push_back(wide);
  RasterPage strangeSpace = flatPage(64, 4, 0);
  strangeSpace.storedColorSpace = 0xC0000003u;  // outside the enumeration
  pages.push_back(strangeSpace);
  RasterPage longLines = flatPage(64, 4, 0);  // lines far longer than the page's buffer
  longLines.header.cupsBytesPerLine = 100000;
  pages.push_back(longLines);
  return pages;
}

// A refused first page ends the job before any byte reaches the device, with a status line that
// starts with "ERROR: ".
TEST(RasterJob, UnprintableFirstPageWritesNothing) {
  for (const RasterPage& page : unprintablePages()) {
    const JobRun run = runJob(rasterStream({page}), "");
    EXPECT_EQ(run.exitStatus, kExitFailed);
    EXPECT_EQ(run.messages.rfind("ERROR: ", 0), 0u) << run.messages;
    EXPECT_TRUE(run.output.empty());
  }
}

// After a good first page, a refused second page still lets the stream close with page end, job
// end and trailer. The job's end marks page 1 as ending its copy.
TEST(RasterJob, UnprintableLaterPageClosesTheStream) {
  for (const RasterPage& bad : unprintablePages()) {
    const JobRun run = runJob(rasterStream({flatPage(64, 4, 255), bad}), "");
    EXPECT_EQ(run.exitStatus, kExitFailed);
    EXPECT_NE(run.messages.find("ERROR: Page 2 cannot be printed"), std::string::npos)
        << run.messages;
    ASSERT_TRUE(run.decoded.ok) << run.decoded.error;
    EXPECT_EQ(letters(run.decoded), "JDCSGPBFET");
    EXPECT_EQ(endFlags(run.decoded), "1");
  }
}

// A page header as it stands in a stream of the machine's byte order (a
// compressed stream holds its headers uncompressed too).
Bytes headerBytes(const cups_page_header2_t& header) {
  // The header's bytes as they lie in memory. Appending them after a finished stream yields a
  // header that libcupsimage reads back as is.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&header);
  return Bytes(p, p + sizeof header);
}

// Headers that libcupsimage itself refuses, without saying why: the filter
// names the field all the same, for plain and compressed streams, on the
// first page (nothing written) and on a later one (the stream ends properly).
TEST(RasterJob, RefusedHeadersAreNamed) {
  struct Case {
    const char* name;
    std::function<void(cups_page_header2_t&)> change;
    std::string reason;
  };
  // Each case changes one field of a good 64 by 4 header, and the text is the reason the filter
  // must report for it.
  const Case cases[] = {
      {"height 0", [](cups_page_header2_t& h) { h.cupsHeight = 0; }, "its height is 0"},
      {"no bytes per line", [](cups_page_header2_t& h) { h.cupsBytesPerLine = 0; },
       "its 0 bytes per line do not match its width of 64 pixels"},
      {"no bits per pixel", [](cups_page_header2_t& h) { h.cupsBitsPerPixel = 0; },
       "its pixels have 0 bits for samples of 8 (more than one colour channel)"},
      {"no bits per sample", [](cups_page_header2_t& h) { h.cupsBitsPerColor = 0; },
       "its samples have 0 bits, neither 8 nor 1"},
      {"four gigabytes per line", [](cups_page_header2_t& h) { h.cupsBytesPerLine = 0xFFFFFFFFu; },
       "its 4294967295 bytes per line do not match its width of 64 pixels"},
      {"height beyond the longest medium",
       [](cups_page_header2_t& h) { h.cupsHeight = kMaxPageHeight + 1; },
       "its height of 16777217 lines is beyond the longest medium the device takes (16777216)"},
  };
  for (const bool compressed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (compressed ? ", compressed" : ", plain"));
      cups_page_header2_t bad = greyHeader(64, 4);
      c.change(bad);
      // 256 bytes of line data follow the bad header, so the input does not end at the header
      // itself.
      const Bytes lines(256, 0x55);

      // One good page then the bad header. The stream's own sync word at the start covers the
      // appended bytes too.
      Bytes later = rasterStream({flatPage(64, 4, 255)}, compressed);
      const Bytes badHeader = headerBytes(bad);
      later.insert(later.end(), badHeader.begin(), badHeader.end());
      later.insert(later.end(), lines.begin(), lines.end());
      JobRun run = runJob(later, "");
      EXPECT_EQ(run.exitStatus, kExitFailed) << run.messages;
      EXPECT_NE(run.messages.find("ERROR: Page 2 cannot be printed: " + c.reason + ".\n"),
                std::string::npos)
          << run.messages;
      ASSERT_TRUE(run.decoded.ok) << run.decoded.error;
      EXPECT_EQ(letters(run.decoded), "JDCSGPBFET");

      // No pages yields only the sync word, so the bad header becomes the first page.
      Bytes first = rasterStream({}, compressed);
      first.insert(first.end(), badHeader.begin(), badHeader.end());
      first.insert(first.end(), lines.begin(), lines.end());
      run = runJob(first, "");
      EXPECT_EQ(run.exitStatus, kExitFailed);
      EXPECT_EQ(run.messages, "ERROR: Page 1 cannot be printed: " + c.reason + ".\n");
      EXPECT_TRUE(run.output.empty());
    }
  }
}

// The input ends for libcupsimage before a header the filter refuses is
// complete (where it begins, when the header arrives in one read), so that
// libcupsimage never sizes its buffers after such a header (a header may
// announce four gigabytes per line).
TEST(RasterJob, InputEndsWhereARefusedHeaderBegins) {
  for (const bool compressed : {false, true}) {
    // 777 bytes is smaller than a page header, so the bad header spans several reads. 65536 holds
    // it in one read, where the input must end exactly at its first byte.
    for (const size_t chunkSize : {size_t{777}, size_t{65536}}) {
      SCOPED_TRACE(std::to_string(chunkSize) + (compressed ? " compressed" : " plain"));
      Bytes stream = rasterStream({flatPage(64, 4, 255)}, compressed);
      const size_t badAt = stream.size();
      cups_page_header2_t bad = greyHeader(64, 4);
      bad.cupsBytesPerLine = 0xFFFFFFFFu;
      const Bytes badHeader = headerBytes(bad);
      stream.insert(stream.end(), badHeader.begin(), badHeader.end());
      // Filler after the bad header: anything read past badAt + sizeof bad would show the input
      // did not end at the header.
      stream.insert(stream.end(), 5000, 0x11);

      std::FILE* file = std::tmpfile();
      std::fwrite(stream.data(), 1, stream.size(), file);
      std::fflush(file);
      std::rewind(file);
      RasterInput input;
      input.fd = fileno(file);
      std::vector<unsigned char> chunk(chunkSize);
      size_t total = 0;
      // Reads until readRasterInput reports the end, summing what it handed out.
      for (ssize_t got; (got = readRasterInput(&input, chunk.data(), chunk.size())) > 0;) {
        total += static_cast<size_t>(got);
      }
      std::fclose(file);
      EXPECT_GE(total, badAt);
      EXPECT_LT(total, badAt + sizeof bad);
      if (chunkSize > sizeof bad) {
        EXPECT_EQ(total, badAt);
      }
      // bytesRead counts only bytes passed to the caller, the same total as above.
      EXPECT_EQ(input.bytesRead, total);
    }
  }
}

TEST(RasterJob, DamagedDataAfterAPageClosesTheStreamAndFails) {
  const Bytes good = rasterStream({flatPage(64, 4, 255)});
  const Bytes twoPages = rasterStream({flatPage(64, 4, 255), flatPage(64, 4, 255)});
  Bytes garbage = good;
  const char noise[] = "%!PS-Adobe-3.0 not raster at all";
  garbage.insert(garbage.end(), noise, noise + sizeof noise);
  // The second page's header cut in the middle.
  Bytes cutHeader(twoPages.begin(), twoPages.begin() + (good.size() + 500));
  Bytes compressedGarbage = rasterStream({flatPage(64, 4, 255)}, true);
  compressedGarbage.insert(compressedGarbage.end(), noise, noise + sizeof noise);
  // Plain garbage, a cut header and garbage after a compressed page must each fail page 2 with the
  // same message. The first page's stream must be closed properly.
  for (const Bytes& input : {garbage, cutHeader, compressedGarbage}) {
    const JobRun run = runJob(input, "");
    EXPECT_EQ(run.exitStatus, kExitFailed);
    EXPECT_NE(run.messages.find("ERROR: Page 2 cannot be printed: the data after the previous page"),
              std::string::npos)
        << run.messages;
    ASSERT_TRUE(run.decoded.ok) << run.decoded.error;
    EXPECT_EQ(letters(run.decoded), "JDCSGPBFET");
  }
}

TEST(RasterJob, PageCutShortEndsTheStreamAndFails) {
  RasterPage page = flatPage(64, 600, 255);
  // 300 lines are one band of 256 plus 44 lines of the second band.
  page.linesWritten = 300;  // one full band and 44 lines of the second
  const JobRun run = runJob(rasterStream({page}), "");
  EXPECT_EQ(run.exitStatus, kExitFailed);
  EXPECT_NE(run.messages.find("ERROR: "), std::string::npos);
  ASSERT_TRUE(run.decoded.ok) << run.decoded.error;
  EXPECT_EQ(letters(run.decoded), "JDCSGPBFET");
  ASSERT_EQ(run.decoded.pages.size(), 1u);
  // Only the full band is sent; the 44 lines of the unfinished band are not.
  EXPECT_EQ(run.decoded.pages[0].height, 256u);
}

TEST(RasterJob, CancelledJobEndsPageAndJob) {
  // The cancel flag is set before the first page.
  const JobRun run = runJob(rasterStream(numberedPages(2, false)), "", "1", nullptr, 1);
  EXPECT_EQ(run.exitStatus, kExitOk);
  ASSERT_TRUE(run.decoded.ok) << run.decoded.error;
  // The job and page setup are written, then the page and job are closed with no band, and the
  // exit status is still success.
  EXPECT_EQ(letters(run.decoded), "JDCSGPFET");
  EXPECT_NE(run.messages.find("INFO: Job cancelled"), std::string::npos);
}

TEST(RasterJob, WriteFailureIsAnError) {
  int calls = 0;
  // The write callback counts its calls in the context. It succeeds for the first two and fails
  // from the third on.
  CommandOutput failing{[](void* context, const uint8_t*, size_t) {
                          return ++*static_cast<int*>(context) < 3;
                        },
                        nullptr, &calls, false};
  const JobRun run = runJob(rasterStream(numberedPages(3, false)), "", "1", &failing);
  EXPECT_EQ(run.exitStatus, kExitFailed);
  EXPECT_NE(run.messages.find("ERROR: Unable to send print data"), std::string::npos);
  // The job stops writing shortly after the first failed write, within four calls.
  EXPECT_LE(calls, 4);
}

}  // namespace
}  // namespace hbr
