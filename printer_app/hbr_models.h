// What the printer application offers for the host-based models: one driver
// per model, and for each the choices of the model's raster PPD expressed in
// IPP terms (PWG media names, media sources and types, and the device's own
// settings as vendor attributes), with the value each choice sends to the
// device.
#pragma once

#include <cstddef>

namespace hbrapp {

// One host-based model.
struct ModelEntry {
    const char* driverName;    // the `drivers` list's first word; stored in the state file
    const char* makeAndModel;  // printer-make-and-model
    const char* deviceId;      // IEEE 1284 device ID matched for automatic setup
    int pagesPerMinute;
};

// One paper size: its PWG name, the PPD's PageSize name (which the device's
// paper code is looked up by) and the PPD's size in points, which is what
// CUPS hands the filter for that paper.
struct MediaEntry {
    const char* pwgName;
    const char* deviceName;
    unsigned widthPoints;
    unsigned lengthPoints;
};

// One input tray: its IPP media-source keyword and the MediaPosition value
// the device receives for it. Automatic selection ("auto", MediaPosition 0)
// is not a tray: PAPPL offers it by itself.
struct SourceEntry {
    const char* ippName;
    unsigned mediaPosition;
};

// One media type: its IPP media-type keyword and the cupsMediaType value.
struct MediaTypeEntry {
    const char* ippName;
    unsigned cupsMediaType;
};

// How a vendor attribute's values are offered.
enum class VendorKind {
    IntegerChoice,  // one of a list of integers (the PPD's choices)
    Boolean,        // on or off
};

// The device settings that IPP has no attribute for.
enum class VendorSetting {
    Brightness,         // CaBrightness
    Contrast,           // CaContrast
    QuietMode,          // EngineSpeed
    ContinuousFeeding,  // Feeding
};

constexpr std::size_t kMaxVendorChoices = 8;

struct VendorEntry {
    const char* ippName;  // attribute name; NAME-supported and NAME-default are advertised
    VendorSetting setting;
    VendorKind kind;
    int choices[kMaxVendorChoices];  // IntegerChoice: the values offered
    std::size_t choiceCount;
    int defaultValue;  // IntegerChoice: one of the choices; Boolean: 0 or 1
};

// The resolutions of every model, in dots per inch, and the default one.
constexpr int kResolutions[] = {300, 600};
constexpr int kDefaultResolution = 600;
// The PPD's defaults.
constexpr const char* kDefaultMedia = "iso_a4_210x297mm";
constexpr const char* kDefaultSource = "auto";
constexpr const char* kDefaultMediaType = "stationery";

const ModelEntry* models(std::size_t* count);
const ModelEntry* findModel(const char* driverName);

const MediaEntry* mediaSizes(std::size_t* count);

// The paper of a raster page: by the page's size name when it is one of the
// table's PWG names, else by its size in points (within a point, as clients
// round sizes differently); nullptr for paper outside the table.
const MediaEntry* mediaForPage(const char* pageSizeName, unsigned widthPoints,
                               unsigned lengthPoints);

const SourceEntry* sources(std::size_t* count);
// MediaPosition of a media-source keyword; 0 (automatic) for "auto" and
// anything unknown.
unsigned mediaPositionFor(const char* ippName);

const MediaTypeEntry* mediaTypes(std::size_t* count);
// cupsMediaType of a media-type keyword; 0 (plain paper) when unknown.
unsigned cupsMediaTypeFor(const char* ippName);

const VendorEntry* vendorSettings(std::size_t* count);

}  // namespace hbrapp
