/*
 * Checks the driver's PAPPL-facing functions with no running system or device. The tests cover one
 * model's driver data and vendor attributes, device-ID matching, which formats leave copies to the
 * device, job settings from IPP options, and the page description built from a raster header.
 * Options start from zeroed structures in plainOptions and are changed one field at a time.
 * Table-driven cases carry a SCOPED_TRACE title, so a failure names its case. The expected counts
 * and values follow the model tables.
 */
#include "printer_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hbr_models.h"

namespace hbrapp {
namespace {

// A one-sided A4 job at 600 dpi whose 8-bit grey page devicePage accepts; zeroing first leaves no
// vendor options and an empty page-size name.
pappl_pr_options_t plainOptions() {
    pappl_pr_options_t options;
    std::memset(&options, 0, sizeof options);
    options.copies = 1;
    options.sides = PAPPL_SIDES_ONE_SIDED;
    options.printer_resolution[0] = options.printer_resolution[1] = 600;
    options.orientation_requested = IPP_ORIENT_PORTRAIT;
    std::snprintf(options.media.size_name, sizeof options.media.size_name, "iso_a4_210x297mm");
    std::snprintf(options.media.source, sizeof options.media.source, "auto");
    std::snprintf(options.media.type, sizeof options.media.type, "stationery");
    auto& h = options.header;
    // A4 at 600 dpi: 210 mm / 25.4 x 600 is about 4960.6 pixels and 297 mm about 7015.7, taken
    // down to 4960 by 7015.
    h.cupsWidth = 4960;
    h.cupsHeight = 7015;
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = 8;
    // One byte per 8-bit grey pixel, so a line is exactly as long as the page is wide.
    h.cupsBytesPerLine = 4960;
    h.cupsColorSpace = CUPS_CSPACE_SW;
    h.HWResolution[0] = h.HWResolution[1] = 600;
    // A4 in points as 595 by 841, which devicePage replaces with the table's size.
    h.PageSize[0] = 595;
    h.PageSize[1] = 841;
    return options;
}

TEST(PrinterDriver, TheDriverDataOfTheModel) {
    pappl_pr_driver_data_t data;
    std::memset(&data, 0, sizeof data);
    ipp_t* attributes = nullptr;
    // A known driver name; the device URI and ID play no part in filling the data.
    ASSERT_TRUE(fillDriverData(nullptr, "velmora_hb2200", "file:///dev/null", "", &data,
                               &attributes, nullptr));
    EXPECT_STREQ(data.make_and_model, "Velmora HB2200");
    // PAPPL 1.3.1 follows a null format pointer on formats it cannot convert.
    ASSERT_NE(data.format, nullptr);
    EXPECT_STREQ(data.format, kDeviceFormat);
    EXPECT_NE(data.printfile_cb, nullptr);
    EXPECT_NE(data.rstartjob_cb, nullptr);
    EXPECT_NE(data.rstartpage_cb, nullptr);
    EXPECT_NE(data.rwriteline_cb, nullptr);
    EXPECT_NE(data.rendpage_cb, nullptr);
    EXPECT_NE(data.rendjob_cb, nullptr);
    EXPECT_EQ(data.color_supported, PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_MONOCHROME);
    EXPECT_EQ(data.raster_types, PAPPL_PWG_RASTER_TYPE_BLACK_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8);
    ASSERT_EQ(data.num_resolution, 2);
    EXPECT_EQ(data.x_resolution[0], 300);
    EXPECT_EQ(data.x_resolution[1], 600);
    EXPECT_EQ(data.x_default, 600);
    EXPECT_EQ(data.sides_supported, PAPPL_SIDES_ONE_SIDED | PAPPL_SIDES_TWO_SIDED_LONG_EDGE |
                                        PAPPL_SIDES_TWO_SIDED_SHORT_EDGE);
    // These counts follow the model tables, so changing a table means changing these numbers.
    EXPECT_EQ(data.num_media, 24);
    EXPECT_EQ(data.num_source, 3);
    EXPECT_EQ(data.num_type, 6);
    EXPECT_STREQ(data.media_default.size_name, "iso_a4_210x297mm");
    // Hundredths of a millimetre, as setMediaCol takes them from the PWG media table.
    EXPECT_EQ(data.media_default.size_width, 21000);
    EXPECT_EQ(data.media_default.size_length, 29700);
    EXPECT_EQ(data.left_right, 0);
    EXPECT_EQ(data.bottom_top, 0);
    // media_ready is indexed like source, with each entry naming its own tray.
    for (int i = 0; i < data.num_source; ++i) {
        EXPECT_STREQ(data.media_ready[i].source, data.source[i]);
    }

    ASSERT_NE(attributes, nullptr);
    // Each vendor name must come with both a -supported and a -default attribute.
    ASSERT_EQ(data.num_vendor, 4);
    for (int i = 0; i < data.num_vendor; ++i) {
        const std::string name = data.vendor[i];
        EXPECT_NE(ippFindAttribute(attributes, (name + "-supported").c_str(), IPP_TAG_ZERO), nullptr);
        EXPECT_NE(ippFindAttribute(attributes, (name + "-default").c_str(), IPP_TAG_ZERO), nullptr);
    }
    ipp_attribute_t* brightness =
        ippFindAttribute(attributes, "velmora-brightness-supported", IPP_TAG_INTEGER);
    ASSERT_NE(brightness, nullptr);
    // Seven brightness choices, running from -60 to 60.
    ASSERT_EQ(ippGetCount(brightness), 7);
    EXPECT_EQ(ippGetInteger(brightness, 0), -60);
    EXPECT_EQ(ippGetInteger(brightness, 6), 60);
    ipp_attribute_t* quiet = ippFindAttribute(attributes, "velmora-quiet-mode-default", IPP_TAG_BOOLEAN);
    ASSERT_NE(quiet, nullptr);
    EXPECT_FALSE(ippGetBoolean(quiet, 0));
    // The filled attribute list belongs to the caller, which deletes it.
    ippDelete(attributes);

    // A driver name missing from the model table is refused, and a null attributes pointer is
    // accepted.
    EXPECT_FALSE(fillDriverData(nullptr, "velmora_om4000", "", "", &data, nullptr, nullptr));
}

TEST(PrinterDriver, DevicesAreMatchedByMakerAndModel) {
    // Short and long ID keys both match the same driver.
    EXPECT_STREQ(driverForDevice("", "usb://x", "MFG:Velmora;MDL:HB2200;CMD:HBR;", nullptr),
                 "velmora_hb2200");
    EXPECT_STREQ(driverForDevice("", "", "MANUFACTURER:Velmora;MODEL:HB2200;", nullptr),
                 "velmora_hb2200");
    // A model that is only a prefix, another maker, and an empty or null ID all give no driver.
    EXPECT_EQ(driverForDevice("", "", "MFG:Velmora;MDL:HB22;", nullptr), nullptr);
    EXPECT_EQ(driverForDevice("", "", "MFG:Other;MDL:HB2200;", nullptr), nullptr);
    EXPECT_EQ(driverForDevice("", "", "", nullptr), nullptr);
    EXPECT_EQ(driverForDevice("", "", nullptr, nullptr), nullptr);
}

TEST(PrinterDriver, OnlyStreamedRasterLeavesTheCopiesToTheDevice) {
    EXPECT_TRUE(copiesMadeByDevice("image/pwg-raster"));
    EXPECT_TRUE(copiesMadeByDevice("image/urf"));
    EXPECT_FALSE(copiesMadeByDevice("image/jpeg"));
    EXPECT_FALSE(copiesMadeByDevice("image/png"));
    EXPECT_FALSE(copiesMadeByDevice(nullptr));
}

// A null name marks an unused vendor slot.
struct VendorValue {
    const char* name;
    const char* value;
};

struct SettingsCase {
    const char* title;
    pappl_sides_t sides;
    int resolution;
    const char* source;
    int copies;
    bool deviceCopies;
    // Empty braces leave all four slots null, so no vendor option is added.
    VendorValue vendor[4];
    // Expected:
    int duplexMode;
    int deviceResolution;
    unsigned mediaPosition;
    int deviceCopiesSent;
    int toneBrightness;
    int toneContrast;
    bool engineSpeed;
    bool feeding;
};

TEST(PrinterDriver, JobSettingsFromTheIppOptions) {
    // Brightness 20 becomes a tone shift of -20 while contrast -40 passes unchanged; the last case
    // checks fallbacks: 150 dpi becomes 600, an unknown tray gives position 0, 0 copies gives 1,
    // 25 is not a brightness choice, "20abc" is not a number, and "yes" is not "true".
    const SettingsCase cases[] = {
        {"defaults", PAPPL_SIDES_ONE_SIDED, 600, "auto", 1, true, {},
         0, 600, 0, 1, 0, 0, false, false},
        {"long edge, 300 dpi, tray 2, copies by the device", PAPPL_SIDES_TWO_SIDED_LONG_EDGE, 300,
         "tray-2", 4, true, {}, 1, 300, 2, 4, 0, 0, false, false},
        {"short edge, copies made by PAPPL", PAPPL_SIDES_TWO_SIDED_SHORT_EDGE, 600, "by-pass-tray",
         4, false, {}, 2, 600, 3, 1, 0, 0, false, false},
        {"brightness is a shift the other way", PAPPL_SIDES_ONE_SIDED, 600, "tray-1", 1, true,
         {{"velmora-brightness", "20"}, {"velmora-contrast", "-40"},
          {"velmora-quiet-mode", "true"}, {"velmora-continuous-feeding", "true"}},
         0, 600, 1, 1, -20, -40, true, true},
        {"values outside the choices are the defaults", PAPPL_SIDES_ONE_SIDED, 150, "tray-7", 0,
         true,
         {{"velmora-brightness", "25"}, {"velmora-contrast", "20abc"},
          {"velmora-quiet-mode", "yes"}, {"velmora-continuous-feeding", "false"}},
         0, 600, 0, 1, 0, 0, false, false},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case starts from fresh options, so num_vendor is 0 and the vendor array is null
        // before values are added.
        pappl_pr_options_t options = plainOptions();
        options.sides = c.sides;
        options.printer_resolution[0] = options.printer_resolution[1] = c.resolution;
        std::snprintf(options.media.source, sizeof options.media.source, "%s", c.source);
        options.copies = c.copies;
        for (const VendorValue& v : c.vendor) {
            if (v.name != nullptr) {
                // cupsAddOption grows the option array, which is freed at the end of each case.
                options.num_vendor = cupsAddOption(v.name, v.value, options.num_vendor, &options.vendor);
            }
        }
        const DeviceJobSettings s = deviceJobSettings(options, "user", "title", c.deviceCopies);
        EXPECT_EQ(s.user, "user");
        EXPECT_EQ(s.title, "title");
        EXPECT_EQ(s.duplexMode, c.duplexMode);
        EXPECT_EQ(s.resolution, c.deviceResolution);
        EXPECT_EQ(s.mediaPosition, c.mediaPosition);
        EXPECT_EQ(s.copies, c.deviceCopiesSent);
        EXPECT_FALSE(s.collate);
        EXPECT_EQ(s.toneBrightness, c.toneBrightness);
        EXPECT_EQ(s.toneContrast, c.toneContrast);
        EXPECT_EQ(s.engineSpeed, c.engineSpeed);
        EXPECT_EQ(s.feeding, c.feeding);
        cupsFreeOptions(options.num_vendor, options.vendor);
    }
    // Null user and title become empty texts.
    const DeviceJobSettings none = deviceJobSettings(plainOptions(), nullptr, nullptr, true);
    EXPECT_EQ(none.user, "");
    EXPECT_EQ(none.title, "");
}

TEST(PrinterDriver, APageInTheClientsGreyIsTurnedIntoToner) {
    pappl_pr_options_t options = plainOptions();
    DevicePage page;
    const char* problem = nullptr;
    // The header has no size name, so the A4 match comes from the page size alone.
    ASSERT_TRUE(devicePage(options, &page, &problem));
    EXPECT_EQ(page.samples, SampleKind::Luminance);
    EXPECT_EQ(page.resolution, 600);
    EXPECT_EQ(page.header.cupsWidth, 4960u);
    EXPECT_EQ(page.header.cupsHeight, 7015u);
    EXPECT_EQ(page.header.orientation, IPP_ORIENT_PORTRAIT);
    // PAPPL's A4 of 595 x 841 points goes out as the PPD's 595 x 842.
    EXPECT_STREQ(page.mediaName, "A4");
    EXPECT_EQ(page.header.pageSize[0], 595u);
    EXPECT_EQ(page.header.pageSize[1], 842u);

    // W and SW are both luminance; only K is taken as toner.
    options.header.cupsColorSpace = CUPS_CSPACE_W;
    ASSERT_TRUE(devicePage(options, &page, &problem));
    EXPECT_EQ(page.samples, SampleKind::Luminance);
    options.header.cupsColorSpace = CUPS_CSPACE_K;
    ASSERT_TRUE(devicePage(options, &page, &problem));
    EXPECT_EQ(page.samples, SampleKind::Toner);
}

TEST(PrinterDriver, ThePagesOwnPaperTrayTypeAndOrientation) {
    pappl_pr_options_t options = plainOptions();
    // Letter size in points on an A4 job, since the page takes the raster's paper.
    options.header.PageSize[0] = 612;
    options.header.PageSize[1] = 792;
    options.orientation_requested = IPP_ORIENT_LANDSCAPE;
    std::snprintf(options.media.type, sizeof options.media.type, "labels");
    DevicePage page;
    ASSERT_TRUE(devicePage(options, &page, nullptr));
    EXPECT_STREQ(page.mediaName, "Letter");  // the raster's paper, not the job's A4
    EXPECT_EQ(page.header.orientation, IPP_ORIENT_LANDSCAPE);
    // The labels type maps to media type 4 in the model tables.
    EXPECT_EQ(page.header.cupsMediaType, 4u);

    // A 4x6 inch page that is not in the table keeps its own name and size.
    options.header.PageSize[0] = 288;
    options.header.PageSize[1] = 432;
    std::snprintf(options.header.cupsPageSizeName, sizeof options.header.cupsPageSizeName,
                  "na_index-4x6_4x6in");
    ASSERT_TRUE(devicePage(options, &page, nullptr));
    EXPECT_STREQ(page.mediaName, "na_index-4x6_4x6in");  // "other paper" for the device
    EXPECT_EQ(page.header.pageSize[0], 288u);
    EXPECT_EQ(page.header.pageSize[1], 432u);
}

TEST(PrinterDriver, RasterTheDeviceCannotTakeIsRefusedWithAReason) {
    struct Change {
        const char* title;
        void (*apply)(pappl_pr_options_t*);
    };
    // Each change breaks one rule of a plain page, and each refusal must carry a non-empty reason.
    const Change changes[] = {
        {"colour", [](pappl_pr_options_t* o) {
             o->header.cupsColorSpace = CUPS_CSPACE_SRGB;
             o->header.cupsBitsPerPixel = 24;
             o->header.cupsBytesPerLine = o->header.cupsWidth * 3;
         }},
        {"one bit", [](pappl_pr_options_t* o) {
             o->header.cupsBitsPerColor = 1;
             o->header.cupsBitsPerPixel = 1;
             o->header.cupsBytesPerLine = (o->header.cupsWidth + 7) / 8;
         }},
        {"16 bits", [](pappl_pr_options_t* o) {
             o->header.cupsBitsPerColor = 16;
             o->header.cupsBitsPerPixel = 16;
         }},
        {"CMYK", [](pappl_pr_options_t* o) { o->header.cupsColorSpace = CUPS_CSPACE_CMYK; }},
        {"150 dpi", [](pappl_pr_options_t* o) {
             o->header.HWResolution[0] = o->header.HWResolution[1] = 150;
         }},
        {"300 by 600 dpi", [](pappl_pr_options_t* o) { o->header.HWResolution[0] = 300; }},
        {"short lines", [](pappl_pr_options_t* o) { o->header.cupsBytesPerLine = 100; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.title);
        pappl_pr_options_t options = plainOptions();
        change.apply(&options);
        DevicePage page;
        const char* problem = nullptr;
        EXPECT_FALSE(devicePage(options, &page, &problem));
        ASSERT_NE(problem, nullptr);
        EXPECT_GT(std::strlen(problem), 0u);
    }
}

}  // namespace
}  // namespace hbrapp
