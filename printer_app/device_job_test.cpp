/*
 * Checks that the device job writes the filter's stream byte for byte, leaving out only the job
 * header's time stamp. Each table case is fed twice: once through the device job, line by line,
 * and once as an 8-bit toner CUPS raster file, with the settings turned into the filter's
 * arguments and options, through runRasterJob. Both paths write into memory outputs, and the
 * results are compared. Other tests cover a job without pages, calls in the wrong order, the
 * one-resolution-per-job rule and write failures reported through the sticky failure flag.
 */
#include "device_job.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "raster_driver.h"

namespace hbrapp {
namespace {

using Bytes = std::vector<uint8_t>;
using Sample = std::function<uint8_t(uint32_t x, uint32_t y)>;  // toner amount

// Offset and size of the job header's time stamp: "WTGQ", the 12-byte
// frame, "0100" and the 32-byte user name come before it.
constexpr size_t kStampOffset = 52;
constexpr size_t kStampSize = 14;

// One page of a case: its size in pixels and the toner amount the sample function gives for each
// place.
struct PageSpec {
    uint32_t width;
    uint32_t height;
    Sample sample;
};

// Every field feeds both streams, so any setting the two paths handle differently shows up as a
// byte difference.
struct StreamCase {
    const char* name;
    DeviceJobSettings settings;
    std::vector<PageSpec> pages;
    SampleKind samples;       // how the application receives the lines
    const char* mediaName;    // PageSize name (or another name, or none)
    int orientation;
    unsigned pageSize[2];     // points
    unsigned mediaType;       // cupsMediaType
};

// Full or no toner without pattern (a 64-bit mixing function of the place),
// so that the halftoned bits are random and do not compress.
uint8_t pseudoRandom(uint32_t x, uint32_t y) {
    // Places y in the high 32 bits and x in the low 32 bits, so every place up to 2^32 in each
    // direction hashes a different input.
    uint64_t v = (static_cast<uint64_t>(y) << 32) | x;
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdull;
    v ^= v >> 33;
    v *= 0xc4ceb9fe1a85ec53ull;
    v ^= v >> 33;
    // Only the lowest bit of the mix is used, so each pixel is either no toner or full toner.
    return (v & 1) != 0 ? 255 : 0;
}

Sample ramp() {
    // Toner rises by one every 3 columns and every 5 rows and wraps at 256; for example, (9, 10)
    // gives 3 + 2 = 5.
    return [](uint32_t x, uint32_t y) { return static_cast<uint8_t>((x / 3 + y / 5) & 0xFF); };
}
Sample boxes() {
    return [](uint32_t x, uint32_t y) {
        // A checkerboard of 40-pixel squares: (0, 0) gives 200 and (40, 0) gives 30.
        return static_cast<uint8_t>(((x / 40) % 2 == (y / 40) % 2) ? 200 : 30);
    };
}
Sample noise() { return pseudoRandom; }

// The application's stream: the pages fed through the device job.
Bytes applicationStream(const StreamCase& c) {
    Bytes bytes;
    CommandOutput out = memoryCommandOutput(&bytes);
    DeviceJob job;
    startDeviceJob(&job, &out, c.settings);
    for (const PageSpec& spec : c.pages) {
        DevicePage page;
        page.header.cupsWidth = spec.width;
        page.header.cupsHeight = spec.height;
        page.header.orientation = c.orientation;
        page.header.pageSize[0] = c.pageSize[0];
        page.header.pageSize[1] = c.pageSize[1];
        page.header.cupsMediaType = c.mediaType;
        page.mediaName = c.mediaName;
        page.samples = c.samples;
        // The page states the job's own resolution, so the first page never changes it and later
        // pages are never refused.
        page.resolution = c.settings.resolution;
        EXPECT_EQ(startDevicePage(&job, page), DeviceStatus::Ok);
        Bytes line(spec.width);
        for (uint32_t y = 0; y < spec.height; ++y) {
            for (uint32_t x = 0; x < spec.width; ++x) {
                const uint8_t toner = spec.sample(x, y);
                // Luminance lines are sent as 255 minus the toner amount; the device job inverts
                // them back, so both paths halftone the same toner values.
                line[x] = c.samples == SampleKind::Toner ? toner : static_cast<uint8_t>(255 - toner);
            }
            EXPECT_EQ(writeDeviceLine(&job, y, line.data(), spec.width), DeviceStatus::Ok);
        }
        EXPECT_EQ(endDevicePage(&job), DeviceStatus::Ok);
    }
    EXPECT_EQ(endDeviceJob(&job), DeviceStatus::Ok);
    return bytes;
}

// The filter's stream: the same pages as 8-bit toner CUPS raster, with the
// settings as the filter's arguments, options and page header fields.
Bytes filterStream(const StreamCase& c) {
    // The raster is written to a temporary file and then read back through a second raster handle
    // on the same descriptor.
    std::FILE* raster = std::tmpfile();
    cups_raster_t* writer = cupsRasterOpen(fileno(raster), CUPS_RASTER_WRITE);
    for (const PageSpec& spec : c.pages) {
        cups_page_header2_t h;
        std::memset(&h, 0, sizeof h);
        h.cupsWidth = spec.width;
        h.cupsHeight = spec.height;
        // One 8-bit K sample per pixel, so a line is exactly width bytes, as in the application
        // path.
        h.cupsBitsPerColor = 8;
        h.cupsBitsPerPixel = 8;
        h.cupsBytesPerLine = spec.width;
        h.cupsColorSpace = CUPS_CSPACE_K;
        h.cupsColorOrder = CUPS_ORDER_CHUNKED;
        h.PageSize[0] = c.pageSize[0];
        h.PageSize[1] = c.pageSize[1];
        h.HWResolution[0] = h.HWResolution[1] = static_cast<unsigned>(c.settings.resolution);
        h.MediaPosition = c.settings.mediaPosition;
        h.cupsMediaType = c.mediaType;
        // duplexMode 0 sets neither flag, 1 sets Duplex only and 2 sets both Duplex and Tumble.
        h.Duplex = c.settings.duplexMode != 0 ? CUPS_TRUE : CUPS_FALSE;
        h.Tumble = c.settings.duplexMode == 2 ? CUPS_TRUE : CUPS_FALSE;
        cupsRasterWriteHeader2(writer, &h);
        Bytes line(spec.width);
        for (uint32_t y = 0; y < spec.height; ++y) {
            for (uint32_t x = 0; x < spec.width; ++x) line[x] = spec.sample(x, y);
            cupsRasterWritePixels(writer, line.data(), spec.width);
        }
    }
    cupsRasterClose(writer);
    // Moves back to the start so the reading raster handle begins at the first page header.
    std::rewind(raster);

    // The settings store minus the brightness, so the option negates it again: a toneBrightness of
    // -40 is sent as CaBrightness=40.
    std::string options = "CaBrightness=" + std::to_string(-c.settings.toneBrightness) +
                          " CaContrast=" + std::to_string(c.settings.toneContrast) +
                          " orientation-requested=" + std::to_string(c.orientation);
    if (c.settings.feeding) options += " Feeding=On";
    if (c.settings.engineSpeed) options += " EngineSpeed=On";
    // With no paper name, no PageSize option is passed at all, as the application path passes a
    // null name.
    if (c.mediaName != nullptr) options += std::string(" PageSize=") + c.mediaName;
    const std::string copies = std::to_string(c.settings.copies);

    Bytes bytes;
    CommandOutput out = memoryCommandOutput(&bytes);
    hbr::RasterJobIo io;
    io.raster = cupsRasterOpen(fileno(raster), CUPS_RASTER_READ);
    io.out = &out;
    EXPECT_EQ(hbr::runRasterJob(c.settings.user.c_str(), c.settings.title.c_str(), copies.c_str(),
                                options.c_str(), io),
              hbr::kExitOk);
    // Both the raster reader and the temporary file are closed here, and the file is removed when
    // it is closed.
    cupsRasterClose(io.raster);
    std::fclose(raster);
    return bytes;
}

void expectSameStream(const Bytes& ours, const Bytes& filter) {
    // ASSERT ends the comparison at the first wrong byte and reports its index, instead of listing
    // every later difference.
    ASSERT_EQ(ours.size(), filter.size());
    // The stream must run past the end of the time stamp, so the comparison covers more than the
    // header alone.
    ASSERT_GT(ours.size(), kStampOffset + kStampSize);
    for (size_t i = 0; i < ours.size(); ++i) {
        // Bytes 52 to 65 hold the time stamp, which differs between the two runs.
        if (i >= kStampOffset && i < kStampOffset + kStampSize) continue;
        ASSERT_EQ(ours[i], filter[i]) << "first difference at byte " << i;
    }
}

DeviceJobSettings plainSettings() {
    DeviceJobSettings s;
    s.user = "tester";
    s.title = "stream test";
    return s;
}

// Every field differs from its default, so every setting reaches the stream in both paths.
DeviceJobSettings everySettingChanged() {
    DeviceJobSettings s;
    s.user = "a user name longer than sixteen";
    s.title = "a title that is longer than the thirty-two units of D";
    s.copies = 3;
    s.mediaPosition = 2;
    s.duplexMode = 1;
    s.feeding = true;
    s.engineSpeed = true;
    s.resolution = 300;
    s.toneContrast = -20;
    s.toneBrightness = -40;
    return s;
}

DeviceJobSettings shortEdgeBright() {
    DeviceJobSettings s = plainSettings();
    s.duplexMode = 2;
    s.toneBrightness = 60;
    s.toneContrast = 60;
    return s;
}

// The order matters: TheCasesCoverRawAndCodedBands uses case 4 as the noise case and case 0 as the
// plain one, and the suite instantiates indices 0 to 5.
std::vector<StreamCase> streamCases() {
    return {
        {"two grey pages of three bands", plainSettings(),
         {{700, 600, ramp()}, {700, 600, boxes()}}, SampleKind::Luminance, "A4", 3, {595, 842}, 0},
        {"one short page of toner samples", plainSettings(), {{257, 100, boxes()}},
         SampleKind::Toner, "Letter", 3, {612, 792}, 0},
        {"every setting away from its default", everySettingChanged(),
         {{520, 300, ramp()}, {520, 511, boxes()}, {520, 512, ramp()}}, SampleKind::Luminance,
         "Legal", 4, {612, 1008}, 1},
        {"short-edge duplex, bright and hard", shortEdgeBright(), {{300, 256, ramp()}},
         SampleKind::Luminance, "A5", 5, {420, 595}, 5},
        {"noise sent as raw bands, paper outside the table", plainSettings(),
         {{1024, 300, noise()}}, SampleKind::Luminance, "na_index-4x6_4x6in", 6, {288, 432}, 0},
        {"no paper name", plainSettings(), {{64, 20, ramp()}}, SampleKind::Toner, nullptr, 3,
         {595, 842}, 0},
    };
}

class SameStreamAsFilter : public ::testing::TestWithParam<size_t> {};

TEST_P(SameStreamAsFilter, ByteForByteExceptTheTimeStamp) {
    const StreamCase c = streamCases()[GetParam()];
    SCOPED_TRACE(c.name);
    expectSameStream(applicationStream(c), filterStream(c));
}

// Range(0, 6) yields indices 0 to 5; it must change whenever cases are added to streamCases.
INSTANTIATE_TEST_SUITE_P(Cases, SameStreamAsFilter, ::testing::Range<size_t>(0, 6));

TEST(DeviceJob, TheCasesCoverRawAndCodedBands) {
    // The noise case must really produce raw bands, the others coded ones;
    // otherwise the table would not test both band commands.
    const std::vector<StreamCase> cases = streamCases();
    const Bytes noisy = applicationStream(cases[4]);
    const Bytes plain = applicationStream(cases[0]);
    // Counts every four-byte sequence ESC, '$', '0' and the letter, overlapping or not.
    const auto count = [](const Bytes& b, char letter) {
        size_t n = 0;
        for (size_t i = 0; i + 4 <= b.size(); ++i) {
            if (b[i] == 0x1B && b[i + 1] == '$' && b[i + 2] == '0' && b[i + 3] == letter) ++n;
        }
        return n;
    };
    EXPECT_GT(count(noisy, 'R'), 0u);
    EXPECT_GT(count(plain, 'B'), 0u);
}

// A 32 by 4 A4 page; it keeps the default Luminance sample kind.
DevicePage smallPage(int resolution) {
    DevicePage page;
    page.header.cupsWidth = 32;
    page.header.cupsHeight = 4;
    page.header.pageSize[0] = 595;
    page.header.pageSize[1] = 842;
    page.mediaName = "A4";
    page.resolution = resolution;
    return page;
}

TEST(DeviceJob, AJobWithoutPagesWritesNothing) {
    Bytes bytes;
    CommandOutput out = memoryCommandOutput(&bytes);
    DeviceJob job;
    startDeviceJob(&job, &out, plainSettings());
    EXPECT_EQ(endDeviceJob(&job), DeviceStatus::Ok);
    EXPECT_TRUE(bytes.empty());
}

TEST(DeviceJob, LinesOutOfOrderOrBeyondThePageAreRefused) {
    Bytes bytes;
    CommandOutput out = memoryCommandOutput(&bytes);
    DeviceJob job;
    startDeviceJob(&job, &out, plainSettings());
    const uint8_t line[32] = {};
    EXPECT_EQ(writeDeviceLine(&job, 0, line, 32), DeviceStatus::OutOfOrder);  // no page yet
    ASSERT_EQ(startDevicePage(&job, smallPage(600)), DeviceStatus::Ok);
    EXPECT_EQ(startDevicePage(&job, smallPage(600)), DeviceStatus::OutOfOrder);  // page open
    EXPECT_EQ(writeDeviceLine(&job, 1, line, 32), DeviceStatus::OutOfOrder);
    for (uint32_t y = 0; y < 4; ++y) EXPECT_EQ(writeDeviceLine(&job, y, line, 32), DeviceStatus::Ok);
    EXPECT_EQ(writeDeviceLine(&job, 4, line, 32), DeviceStatus::OutOfOrder);
    EXPECT_EQ(writeDeviceLine(&job, 3, line, 32), DeviceStatus::OutOfOrder);
    EXPECT_EQ(endDevicePage(&job), DeviceStatus::Ok);
    EXPECT_EQ(endDevicePage(&job), DeviceStatus::OutOfOrder);
    EXPECT_EQ(endDeviceJob(&job), DeviceStatus::Ok);
}

TEST(DeviceJob, TheFirstPageSetsTheResolutionAndLaterPagesKeepIt) {
    Bytes bytes;
    CommandOutput out = memoryCommandOutput(&bytes);
    DeviceJob job;
    startDeviceJob(&job, &out, plainSettings());  // 600 dpi by default
    ASSERT_EQ(startDevicePage(&job, smallPage(300)), DeviceStatus::Ok);
    EXPECT_EQ(job.settings.resolution, 300);
    EXPECT_EQ(endDevicePage(&job), DeviceStatus::Ok);
    EXPECT_EQ(startDevicePage(&job, smallPage(600)), DeviceStatus::ResolutionChanged);
    // A page of unknown resolution keeps the job's 300 dpi; that page is left open, so
    // abandonDeviceJob releases its buffers without writing anything more.
    EXPECT_EQ(startDevicePage(&job, smallPage(0)), DeviceStatus::Ok);  // not known: kept
    abandonDeviceJob(&job);
}

// An output that takes `budget` bytes, then fails.
struct FailingOutput {
    size_t budget;
};

// A write larger than the remaining budget is refused whole and leaves the budget unchanged.
bool failingWrite(void* context, const uint8_t*, size_t size) {
    FailingOutput* output = static_cast<FailingOutput*>(context);
    if (size > output->budget) return false;
    output->budget -= size;
    return true;
}

TEST(DeviceJob, AWriteFailureIsReportedAtTheLineAndAtThePageEnd) {
    // Enough for the job-level commands and the page setup, not the band.
    FailingOutput sink{4 + 12 * 6 + 52 + 64 + 4 + 8 + 12 + 12};
    CommandOutput out{failingWrite, nullptr, &sink, false};
    DeviceJob job;
    startDeviceJob(&job, &out, plainSettings());
    ASSERT_EQ(startDevicePage(&job, smallPage(600)), DeviceStatus::Ok);
    const uint8_t line[32] = {};
    for (uint32_t y = 0; y < 3; ++y) EXPECT_EQ(writeDeviceLine(&job, y, line, 32), DeviceStatus::Ok);
    EXPECT_EQ(writeDeviceLine(&job, 3, line, 32), DeviceStatus::WriteFailed);  // the band
    // The failure stays set, so the page end and the job end report it too.
    EXPECT_EQ(endDevicePage(&job), DeviceStatus::WriteFailed);
    EXPECT_EQ(endDeviceJob(&job), DeviceStatus::WriteFailed);
}

}  // namespace
}  // namespace hbrapp
