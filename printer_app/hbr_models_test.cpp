/*
 * Cross-checks the model tables against the raster PPD that the build compiles, reading the PPD as
 * plain text. It also checks them against CUPS's PWG media sizes and against the device's paper
 * codes. Paper sizes, trays, media types and vendor choices must match the PPD's choices in count,
 * order and value. The lookups are tested with known, unknown and null names.
 */
#include "hbr_models.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "page_setup.h"

namespace hbrapp {
namespace {

// The raster PPD as the build compiles it from the driver source.
constexpr const char* kRasterPpd = VELMORA_BINARY_DIR "/ppd/models/velmora-hbr.ppd";
// PWG sizes are in hundredths of a millimetre, and an inch is 2540 of them or 72 points: A4's
// width of 21000 gives about 595.3 points.
constexpr double kPointsPerHundredthMm = 72.0 / 2540.0;
// The PPD rounds sizes to whole points.
constexpr double kPointSlack = 1.0;

// The choice keywords of one option of the raster PPD, in order: the lines
// "*OPTION KEYWORD/Text: ..." (the "*OpenUI" and "*Default" lines do not
// begin with "*OPTION ").
std::vector<std::string> ppdChoices(const std::string& option) {
    // An unreadable PPD ends the loop at once and gives an empty list, which the count assertions
    // then catch.
    std::ifstream ppd(kRasterPpd);
    std::vector<std::string> choices;
    const std::string start = "*" + option + " ";
    std::string text;
    while (std::getline(ppd, text)) {
        // The trailing space in the prefix keeps the "*OpenUI" and "*Default" lines out, and also
        // option names that merely begin the same way.
        if (text.compare(0, start.size(), start) != 0) continue;
        // The keyword ends at the first '/' or ':': "*PageSize A4/A4: ..." yields "A4". A line
        // with neither character is skipped.
        const size_t end = text.find_first_of("/:", start.size());
        if (end != std::string::npos) choices.push_back(text.substr(start.size(), end - start.size()));
    }
    return choices;
}

bool ppdPaperDimension(const std::string& name, unsigned* width, unsigned* length) {
    std::ifstream ppd(kRasterPpd);
    // The '/' after the name stops the search from matching a longer name that begins with the
    // same letters.
    const std::string start = "*PaperDimension " + name + "/";
    std::string text;
    while (std::getline(ppd, text)) {
        if (text.compare(0, start.size(), start) != 0) continue;
        // Only the first matching line is read; it succeeds only when two unsigned numbers follow
        // the opening quote.
        const size_t quote = text.find('"');
        return quote != std::string::npos &&
               std::sscanf(text.c_str() + quote, "\"%u %u\"", width, length) == 2;
    }
    return false;
}

TEST(Models, EveryHostBasedModelHasADriver) {
    size_t count = 0;
    const ModelEntry* list = models(&count);
    ASSERT_GE(count, 1u);
    std::set<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        // insert reports false for a name already seen, so each duplicate driver name fails the
        // test.
        EXPECT_TRUE(names.insert(list[i].driverName).second) << list[i].driverName;
        EXPECT_EQ(findModel(list[i].driverName), &list[i]);
        // The driver name is the first word of the drivers list, so it must not contain a space.
        EXPECT_EQ(std::string(list[i].driverName).find(' '), std::string::npos);
    }
    EXPECT_EQ(findModel("velmora_hb2200")->makeAndModel, std::string("Velmora HB2200"));
    EXPECT_EQ(findModel("velmora_hb9999"), nullptr);
    EXPECT_EQ(findModel(nullptr), nullptr);
}

TEST(Models, TheMediaTableIsThePpdsPageSizesInOrder) {
    size_t count = 0;
    const MediaEntry* sizes = mediaSizes(&count);
    const std::vector<std::string> ppd = ppdChoices("PageSize");
    // The counts are checked first, so the indexed loop never reads past the PPD's list.
    ASSERT_EQ(count, ppd.size());
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(sizes[i].pwgName);
        EXPECT_EQ(sizes[i].deviceName, ppd[i]);
        unsigned width = 0, length = 0;
        ASSERT_TRUE(ppdPaperDimension(ppd[i], &width, &length));
        EXPECT_EQ(sizes[i].widthPoints, width);
        EXPECT_EQ(sizes[i].lengthPoints, length);
        // The PWG name is a known size of that paper.
        const pwg_media_t* media = pwgMediaForPWG(sizes[i].pwgName);
        ASSERT_NE(media, nullptr);
        EXPECT_NEAR(media->width * kPointsPerHundredthMm, width, kPointSlack);
        EXPECT_NEAR(media->length * kPointsPerHundredthMm, length, kPointSlack);
        // Every paper of the table has a paper code of its own.
        EXPECT_NE(hbr::mediaCodeFor(sizes[i].deviceName), hbr::kMediaCodeUnknown);
    }
}

struct PageMediaCase {
    const char* sizeName;
    unsigned width;
    unsigned length;
    const char* expected;  // PPD name, or nullptr
};

TEST(Models, APagesPaperIsFoundByNameThenBySize) {
    const PageMediaCase cases[] = {
        {"iso_a4_210x297mm", 0, 0, "A4"},
        {"", 595, 842, "A4"},
        {"", 595, 841, "A4"},  // PAPPL's own rounding of A4
        {"", 596, 843, "A4"},
        {"", 597, 842, nullptr},
        {"", 612, 792, "Letter"},
        {"na_letter_8.5x11in", 595, 842, "Letter"},  // the name wins
        {"na_index-4x6_4x6in", 288, 432, nullptr},
        {nullptr, 420, 595, "A5"},
        {"", 0, 0, nullptr},
    };
    for (const PageMediaCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.length));
        const MediaEntry* media = mediaForPage(c.sizeName, c.width, c.length);
        if (c.expected == nullptr) {
            EXPECT_EQ(media, nullptr);
        } else {
            ASSERT_NE(media, nullptr);
            EXPECT_STREQ(media->deviceName, c.expected);
        }
    }
}

TEST(Models, TraysAndMediaTypesAreThePpds) {
    // InputSlot Auto is PAPPL's own "auto"; the other slots are trays.
    const std::vector<std::string> slots = ppdChoices("InputSlot");
    size_t count = 0;
    const SourceEntry* trays = sources(&count);
    // The PPD has one more InputSlot than the table: "Auto", which is handled apart from the
    // trays.
    ASSERT_EQ(count + 1, slots.size());
    EXPECT_EQ(slots[0], "Auto");
    for (size_t i = 0; i < count; ++i) {
        // Trays are numbered from 1 in the PPD's order, which leaves 0 for automatic selection.
        EXPECT_EQ(trays[i].mediaPosition, i + 1) << slots[i + 1];
        EXPECT_EQ(mediaPositionFor(trays[i].ippName), i + 1);
    }
    EXPECT_EQ(mediaPositionFor("auto"), 0u);
    EXPECT_EQ(mediaPositionFor("tray-9"), 0u);
    EXPECT_EQ(mediaPositionFor(nullptr), 0u);

    const std::vector<std::string> ppdTypes = ppdChoices("MediaType");
    const MediaTypeEntry* types = mediaTypes(&count);
    ASSERT_EQ(count, ppdTypes.size());
    for (size_t i = 0; i < count; ++i) {
        // Media types are numbered from 0 in the PPD's order, so the position in the table is the
        // cupsMediaType value.
        EXPECT_EQ(types[i].cupsMediaType, i) << ppdTypes[i];
        EXPECT_EQ(cupsMediaTypeFor(types[i].ippName), i);
    }
    EXPECT_EQ(cupsMediaTypeFor("photographic"), 0u);
    EXPECT_EQ(cupsMediaTypeFor(nullptr), 0u);
}

TEST(Models, VendorSettingsOfferThePpdsChoices) {
    size_t count = 0;
    const VendorEntry* entries = vendorSettings(&count);
    ASSERT_EQ(count, 4u);
    for (size_t i = 0; i < count; ++i) {
        const VendorEntry& entry = entries[i];
        SCOPED_TRACE(entry.ippName);
        std::string ppdOption;
        switch (entry.setting) {
            case VendorSetting::Brightness: ppdOption = "CaBrightness"; break;
            case VendorSetting::Contrast: ppdOption = "CaContrast"; break;
            case VendorSetting::QuietMode: ppdOption = "EngineSpeed"; break;
            case VendorSetting::ContinuousFeeding: ppdOption = "Feeding"; break;
        }
        const std::vector<std::string> choices = ppdChoices(ppdOption);
        if (entry.kind == VendorKind::IntegerChoice) {
            ASSERT_EQ(entry.choiceCount, choices.size());
            for (size_t c = 0; c < choices.size(); ++c) {
                EXPECT_EQ(entry.choices[c], std::atoi(choices[c].c_str()));
            }
            EXPECT_EQ(entry.defaultValue, 0);
        } else {
            // The PPD lists each Boolean option's choices as On, then Off.
            EXPECT_EQ(choices, (std::vector<std::string>{"On", "Off"}));
            EXPECT_EQ(entry.defaultValue, 0);  // the PPD's default is Off
        }
    }
}

}  // namespace
}  // namespace hbrapp
