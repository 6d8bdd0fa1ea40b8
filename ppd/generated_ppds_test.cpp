// The PPDs that ppdc compiles from velmora.drv offer what the hand-written
// PPDs of the models offered (kept in tests/ppd/reference): every option,
// choice and code, custom values, constraints, sizes, fonts and the device's
// keywords. The few differences the compiler brings are listed here, each
// with its reason; anything else fails.
#include "ppd_summary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

const std::string kReferenceDir = VELMORA_SOURCE_DIR "/tests/ppd/reference/";
const std::string kBuiltDir = VELMORA_BUILT_PPD_DIR "/";

struct ModelCase {
    const char* file;
    std::set<std::string> onlyInReference;
    std::set<std::string> onlyInGenerated;
};

// ppdc writes the "True" line of a custom option without a text, so CUPS
// names the custom choice "Custom" instead of the option's own words.
const std::set<std::string> kCustomTextsReference = {
    "keyword *CustomZmManagment True/Management Number: statusdict /setmanagementnumber get exec",
    "keyword *CustomZmPageinsertNums True/Pages: pop",
    "option ZmManagment choice Custom text: Management Number",
    "option ZmPageinsertNums choice Custom text: Pages",
};
const std::set<std::string> kCustomTextsGenerated = {
    "keyword *CustomZmManagment True: statusdict /setmanagementnumber get exec",
    "keyword *CustomZmPageinsertNums True: pop",
    "option ZmManagment choice Custom text: Custom",
    "option ZmPageinsertNums choice Custom text: Custom",
};

// ppdc always states the model number and whether CUPS makes the copies;
// both values are what CUPS assumes when the keywords are absent (the device
// makes the copies), as the unchanged "device manual copies" fact shows.
const std::set<std::string> kCompilerKeywords = {
    "keyword *cupsModelNumber: 0",
    "keyword *cupsManualCopies: False",
};

std::set<std::string> join(std::set<std::string> first, const std::set<std::string>& second) {
    first.insert(second.begin(), second.end());
    return first;
}

std::vector<ModelCase> modelCases() {
    return {
        // Brightness and contrast are written once for both PostScript
        // models, in their Image Quality group; on the colour model they
        // were part of the Color Adjustment group.
        {"velmora-oc4500.ppd",
         join(kCustomTextsReference,
              {"option Cabt group: ColorAdjust/Color Adjustment",
               "option Cact group: ColorAdjust/Color Adjustment"}),
         join(join(kCustomTextsGenerated, kCompilerKeywords),
              {"option Cabt group: ImageQuality/Image Quality",
               "option Cact group: ImageQuality/Image Quality"})},
        {"velmora-om4000.ppd", kCustomTextsReference,
         join(kCustomTextsGenerated, kCompilerKeywords)},
        // The host-based model stated cupsManualCopies already.
        {"velmora-hbr.ppd", {}, {"keyword *cupsModelNumber: 0"}},
    };
}

std::string listed(const std::set<std::string>& facts) {
    std::string text;
    for (const std::string& fact : facts) text += "\n    " + fact;
    return text;
}

TEST(GeneratedPpds, OfferWhatTheReferencePpdsOffered) {
    for (const ModelCase& model : modelCases()) {
        SCOPED_TRACE(model.file);
        const PpdSummary reference = readPpdSummary(kReferenceDir + model.file);
        const PpdSummary generated = readPpdSummary(kBuiltDir + model.file);
        ASSERT_TRUE(reference.ok) << reference.error;
        ASSERT_TRUE(generated.ok) << generated.error;
        const PpdDifference difference = comparePpdSummaries(reference, generated);
        EXPECT_EQ(difference.onlyInFirst, model.onlyInReference)
            << "only in the reference:" << listed(difference.onlyInFirst);
        EXPECT_EQ(difference.onlyInSecond, model.onlyInGenerated)
            << "only in the generated PPD:" << listed(difference.onlyInSecond);
    }
}

// The comparison would be empty if reading failed quietly: the summaries hold
// the options the filters depend on.
TEST(GeneratedPpds, HoldTheOptionsTheFiltersRead) {
    const std::vector<std::pair<const char*, std::vector<const char*>>> expectations = {
        {"velmora-oc4500.ppd",
         {"option Duplex choice DuplexTumble code: <</Duplex true /Tumble true>> setpagedevice",
          "option WmStyle choice Draft code: /WMSIZE 96 def /WMANGLE 45 def /WMCOLOR {0.75 0.75 "
          "0.75} def /WMFLAG 1 def\n/WMTEXT (DRAFT) def",
          "custom ZmPageinsertNums parameter Pages range: string 1 64",
          "constraint: *ZmIntLvValue 2 *Duplex DuplexTumble",
          "device filter: application/vnd.cups-postscript 0 orbfilter",
          "option CaYB default: 0"}},
        {"velmora-om4000.ppd",
         {"device colour: 0", "option Cact choice 10 text: +10",
          "device nickname: Velmora OM4000 PS, 1.0"}},
        {"velmora-hbr.ppd",
         {"option Resolution choice 300dpi code: <</HWResolution[300 300]>>setpagedevice",
          "size EnvC4: 649 x 918, imageable 0 0 649 918",
          "device filter: application/vnd.cups-raster 0 rastertohbr"}},
    };
    for (const auto& [file, facts] : expectations) {
        SCOPED_TRACE(file);
        const PpdSummary generated = readPpdSummary(kBuiltDir + file);
        ASSERT_TRUE(generated.ok) << generated.error;
        for (const char* fact : facts) EXPECT_EQ(generated.facts.count(fact), 1u) << fact;
    }
}

}  // namespace
