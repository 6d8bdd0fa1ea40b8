// The whole filter on raster rendered by Ghostscript from documents that the
// system ships: the device stream is read back with hbrdecode, and every band
// of every page must equal, bit for bit, the halftone of the raster computed
// here pixel by pixel.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "decoder/page_image.h"
#include "halftone.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each case works in its own folder under this one, removed and made anew when the case starts.
const std::string kWork = RASTER_WORK_DIR;

// The shell's exit status, or 128 when it did not exit normally (for example, killed by a signal),
// so that ASSERT_EQ(run(...), 0) fails in both cases.
int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// A file that cannot be opened gives an empty string, so a failure message that shows a log is
// then just empty.
std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

struct RasterPage {
  cups_page_header2_t header;
  Bytes samples;  // cupsHeight lines of cupsBytesPerLine bytes
};

// Pages come back in file order, and the list is empty when the file cannot be opened. The one
// RasterPage is refilled for each header and copied into the list, so assign() sizes and zeroes
// the samples for that page alone.
std::vector<RasterPage> readRaster(const std::string& path) {
  std::vector<RasterPage> pages;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return pages;
  cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_READ);
  RasterPage page;
  while (cupsRasterReadHeader2(r, &page.header)) {
    page.samples.assign(static_cast<size_t>(page.header.cupsBytesPerLine) * page.header.cupsHeight, 0);
    for (uint32_t y = 0; y < page.header.cupsHeight; ++y) {
      cupsRasterReadPixels(r, page.samples.data() + static_cast<size_t>(y) * page.header.cupsBytesPerLine,
                           page.header.cupsBytesPerLine);
    }
    pages.push_back(page);
  }
  cupsRasterClose(r);
  close(fd);
  return pages;
}

// The page as the device must print it: each sample through the tone table,
// compared with the threshold matrix, at the width padded to 256 pixels.
Bytes expectedHalftone(const RasterPage& page, const hbr::ToneTable& tone, uint32_t* stride) {
  const cups_page_header2_t& h = page.header;
  *stride = (h.cupsWidth + 255) / 256 * 32;
  // The stride is the width rounded up to whole 256-pixel blocks, in bytes: a 2480-pixel line
  // gives (2480 + 255) / 256 = 10 blocks, so 320 bytes, or 2560 pixels. The bits start at 0, so
  // only inked pixels are set.
  Bytes bits(static_cast<size_t>(*stride) * h.cupsHeight, 0);
  for (uint32_t y = 0; y < h.cupsHeight; ++y) {
    const uint8_t* line = page.samples.data() + static_cast<size_t>(y) * h.cupsBytesPerLine;
    // Columns beyond the raster's width are halftoned as samples of 0.
    for (uint32_t x = 0; x < *stride * 8; ++x) {
      const uint8_t sample = x < h.cupsWidth ? line[x] : 0;
      // A pixel is inked only when its toned value is strictly above the matrix entry. The 16 by
      // 16 matrix repeats across the page from its top-left corner.
      if (tone[sample] > hbr::kThresholdMatrix[y % 16][x % 16]) {
        // The leftmost pixel of each byte goes in its high bit.
        bits[static_cast<size_t>(y) * *stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return bits;
}

struct Document {
  const char* name;
  std::string render;  // shell command writing PostScript or PDF to $DOC
};

struct FilterCase {
  const char* name;
  // Relative paths are taken from the case's folder, and absolute paths are used as given.
  std::string document;      // path (made by the case's preparation)
  std::string prepare;       // shell command run first, or empty
  std::string gsOptions;     // page size and resolution for Ghostscript
  std::string filterOptions;
  // These are passed to buildToneTable and must match what the filter derives from filterOptions.
  // The licence case pairs CaBrightness=-15 with 15 here.
  int contrast, brightness;  // tone expected from the options
  int resolution;            // in command G
  // mediaCode, paperWidth and paperLength must appear in the P record of every page.
  int mediaCode;
  int paperWidth, paperLength;
  size_t minimumPages;
};

// gtest then prints a case by its name alone.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class WholeFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(WholeFilter, EveryBandMatchesTheHalftoneOfTheRaster) {
  const FilterCase& c = GetParam();
  const std::string dir = kWork + "/" + c.name;
  ASSERT_EQ(run("rm -rf '" + dir + "' && mkdir -p '" + dir + "'"), 0);
  if (!c.prepare.empty()) {
    ASSERT_EQ(run("cd '" + dir + "' && " + c.prepare + " >prepare.log 2>&1"), 0)
        << readText(dir + "/prepare.log");
  }
  const std::string document = c.document[0] == '/' ? c.document : dir + "/" + c.document;
  ASSERT_TRUE(exists(document)) << document;

  const std::string raster = dir + "/job.ras";
  // Colour space 3 is CUPS_CSPACE_K, so the filter is given 8-bit black amounts.
  ASSERT_EQ(run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=cups -dcupsColorSpace=3 "
                "-dcupsBitsPerColor=8 " + c.gsOptions + " -sOutputFile='" + raster + "' '" +
                document + "' >'" + dir + "/gs.log' 2>&1"),
            0)
      << readText(dir + "/gs.log");

  const std::string stream = dir + "/job.hbr";
  // The filter gets the usual CUPS arguments: job id, user, title, copies, options and the raster
  // file.
  ASSERT_EQ(run(std::string(RASTERTOHBR_PATH) + " 42 alice 'Whole filter' 1 '" + c.filterOptions +
                "' '" + raster + "' >'" + stream + "' 2>'" + dir + "/filter.log'"),
            0)
      << readText(dir + "/filter.log");
  const std::string messages = readText(dir + "/filter.log");
  EXPECT_NE(messages.find("INFO: Ready to print.\n"), std::string::npos) << messages;

  // The -o prefix makes hbrdecode write page-1.pbm, page-2.pbm and so on, which are read below.
  // Its standard output is the record listing that is searched here.
  ASSERT_EQ(run(std::string(HBRDECODE_PATH) + " -o '" + dir + "/page' '" + stream + "' >'" + dir +
                "/listing.txt' 2>&1"),
            0)
      << readText(dir + "/listing.txt");
  const std::string listing = readText(dir + "/listing.txt");

  const std::vector<RasterPage> pages = readRaster(raster);
  ASSERT_GE(pages.size(), c.minimumPages);
  EXPECT_NE(listing.find("G length 3 resolution " + std::to_string(c.resolution) + " " +
                         std::to_string(c.resolution)),
            std::string::npos);
  const std::string pLine = "P length 3 class 0 rotation 0 width " + std::to_string(c.paperWidth) +
                            " length " + std::to_string(c.paperLength) + " media " +
                            std::to_string(c.mediaCode) + " media-type 0";
  // The exact P line is counted by searching again one byte after each match. The test expects one
  // such line for each raster page.
  size_t pCount = 0;
  for (size_t at = listing.find(pLine); at != std::string::npos; at = listing.find(pLine, at + 1)) {
    ++pCount;
  }
  EXPECT_EQ(pCount, pages.size()) << listing;

  const hbr::ToneTable tone = hbr::buildToneTable(c.contrast, c.brightness);
  for (size_t n = 0; n < pages.size(); ++n) {
    uint32_t stride = 0;
    const Bytes expected = expectedHalftone(pages[n], tone, &stride);
    Bytes decoded;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(hbrdecode::readPbm(dir + "/page-" + std::to_string(n + 1) + ".pbm", &decoded,
                                   &width, &height))
        << "page " << n + 1;
    // Because the decoded width is the padded width, the expected bytes and the decoded bytes line
    // up row for row.
    ASSERT_EQ(width, stride * 8) << "page " << n + 1;
    ASSERT_EQ(height, pages[n].header.cupsHeight) << "page " << n + 1;
    size_t inked = 0;
    for (uint8_t b : expected) inked += b != 0;
    // Without ink, a page would pass the comparison whatever the filter sent.
    EXPECT_GT(inked, 0u) << "page " << n + 1 << " is blank: nothing would be compared";
    // The comparison is made in bands of 256 lines. With a 320-byte stride a band is 81920 bytes,
    // and start / stride gives the first line of the band that differs.
    const size_t bandBytes = static_cast<size_t>(stride) * 256;
    for (size_t start = 0; start < expected.size(); start += bandBytes) {
      const size_t end = std::min(expected.size(), start + bandBytes);
      ASSERT_TRUE(std::equal(expected.begin() + start, expected.begin() + end,
                             decoded.begin() + start))
          << "page " << n + 1 << " band at line " << start / stride << " differs";
    }
  }
}

const std::string kTestPage = "/usr/share/cups/data/default-testpage.pdf";
// A text of the system in small type: dense text pages.
const std::string kLicenceText =
    "enscript -q -M Letter -f Courier7 -p licence.ps /usr/share/common-licenses/GPL-3";

// The cases are A4 at 300 dpi; Letter text with tone options, where the enscript output is cut to
// its first two pages as PDF under the .ps name; and A6 at 600 dpi, where FIXEDMEDIA and
// PDFFitPage scale the test page onto A6.
INSTANTIATE_TEST_SUITE_P(
    Documents, WholeFilter,
    ::testing::Values(
        FilterCase{"testpage_a4_300dpi", kTestPage, "", "-r300 -sPAPERSIZE=a4",
                   "PageSize=A4 Resolution=300dpi", 0, 0, 300, 8, 2099, 2970, 1},
        FilterCase{"licence_letter_tone", "licence.ps", kLicenceText + " && gs -q -dSAFER "
                   "-dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dLastPage=2 -sOutputFile=licence.pdf "
                   "licence.ps && mv licence.pdf licence.ps",
                   "-r300 -sPAPERSIZE=letter",
                   "PageSize=Letter Resolution=300dpi CaBrightness=-15 CaContrast=40", 40, 15,
                   300, 6, 2159, 2794, 2},
        FilterCase{"testpage_a6_600dpi", kTestPage, "",
                   "-r600 -sPAPERSIZE=a6 -dFIXEDMEDIA -dPDFFitPage", "media=A6", 0, 0, 600, 14,
                   1047, 1481, 1}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

}  // namespace
