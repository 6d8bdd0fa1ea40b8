/*
 * Holds the fixed tables the printer application offers, including the models, the paper sizes in
 * the raster PPD's order, the trays, the media types and the vendor settings, each as a constant
 * array. The table template hands out each array with a count taken from the array's own size. The
 * name lookups scan a table with exact, case-sensitive string matches. mediaForPage tries the
 * page's size name among the PWG names first and then falls back to the page's size in points
 * within kSizeSlack. The returned pointers refer to static arrays and stay valid for the program's
 * lifetime.
 */
#include "hbr_models.h"

#include <cstring>

namespace hbrapp {

namespace {

// Points a page size may differ from the table's and still be that paper.
constexpr unsigned kSizeSlack = 1;

// findModel matches a requested driver against the first field of each entry.
constexpr ModelEntry kModels[] = {
    {"velmora_hb2200", "Velmora HB2200", "MFG:Velmora;MDL:HB2200;CMD:HBR;", 22},
};

// The PageSize choices of the raster PPD, in its order.
constexpr MediaEntry kMediaSizes[] = {
    {"na_monarch_3.875x7.5in", "EnvMonarch", 279, 540},
    {"na_number-10_4.125x9.5in", "Env10", 297, 684},
    {"iso_dl_110x220mm", "EnvDL", 312, 624},
    {"iso_c5_162x229mm", "EnvC5", 459, 649},
    {"na_executive_7.25x10.5in", "Executive", 522, 756},
    {"na_letter_8.5x11in", "Letter", 612, 792},
    {"na_legal_8.5x14in", "Legal", 612, 1008},
    {"iso_a4_210x297mm", "A4", 595, 842},
    {"jis_b5_182x257mm", "B5", 516, 729},
    {"iso_a3_297x420mm", "A3", 842, 1191},
    {"jis_b4_257x364mm", "B4", 729, 1032},
    {"na_ledger_11x17in", "Tabloid", 792, 1224},
    {"iso_a5_148x210mm", "A5", 420, 595},
    {"iso_a6_105x148mm", "A6", 297, 420},
    {"jis_b6_128x182mm", "B6", 363, 516},
    {"na_number-9_3.875x8.875in", "Env9", 279, 639},
    {"na_personal_3.625x6.5in", "EnvPersonal", 261, 468},
    {"iso_b5_176x250mm", "ISOB5", 499, 709},
    {"iso_c4_229x324mm", "EnvC4", 649, 918},
    {"na_foolscap_8.5x13in", "OficioII", 612, 936},
    {"roc_16k_7.75x10.75in", "P16K", 558, 774},
    {"na_oficio_8.5x13.4in", "OficioMX", 612, 964},
    {"na_invoice_5.5x8.5in", "Statement", 396, 612},
    {"om_folio_210x330mm", "Folio", 595, 935},
};

// The InputSlot choices Tray1, Tray2 and the multi-purpose feeder.
constexpr SourceEntry kSources[] = {
    {"tray-1", 1},
    {"tray-2", 2},
    {"by-pass-tray", 3},
};

// The MediaType choices: Plain, Thick, Thin, Envelope, Labels, Transparency.
constexpr MediaTypeEntry kMediaTypes[] = {
    {"stationery", 0},
    {"stationery-heavyweight", 1},
    {"stationery-lightweight", 2},
    {"envelope", 3},
    {"labels", 4},
    {"transparency", 5},
};

// Each integer setting offers seven choices, within kMaxVendorChoices; the Boolean settings have
// no choices, a count of 0 and a default of 0, which means off.
constexpr VendorEntry kVendorSettings[] = {
    {"velmora-brightness", VendorSetting::Brightness, VendorKind::IntegerChoice,
     {-60, -40, -20, 0, 20, 40, 60}, 7, 0},
    {"velmora-contrast", VendorSetting::Contrast, VendorKind::IntegerChoice,
     {-60, -40, -20, 0, 20, 40, 60}, 7, 0},
    {"velmora-quiet-mode", VendorSetting::QuietMode, VendorKind::Boolean, {}, 0, 0},
    {"velmora-continuous-feeding", VendorSetting::ContinuousFeeding, VendorKind::Boolean, {}, 0, 0},
};

// N is deduced from the array, so the count can never disagree with the table; a null count
// pointer skips it.
template <typename Entry, std::size_t N>
const Entry* table(const Entry (&entries)[N], std::size_t* count) {
    if (count != nullptr) *count = N;
    return entries;
}

// The device value of an IPP keyword in a table of {ippName, value}
// entries; 0 (the device's default choice) for an unknown keyword.
template <typename Entry, std::size_t N>
unsigned valueByName(const Entry (&entries)[N], const char* ippName, unsigned Entry::*value) {
    // A null keyword gives 0, the same value as an unknown one.
    if (ippName == nullptr) return 0;
    for (const Entry& entry : entries) {
        // The first entry whose keyword matches wins; value is a pointer to the member to read, so
        // one loop serves both the tray and the media-type tables.
        if (std::strcmp(entry.ippName, ippName) == 0) return entry.*value;
    }
    return 0;
}

}  // namespace

const ModelEntry* models(std::size_t* count) { return table(kModels, count); }

const ModelEntry* findModel(const char* driverName) {
    // Exact, case-sensitive match; a null or unknown name gives nullptr.
    if (driverName == nullptr) return nullptr;
    for (const ModelEntry& model : kModels) {
        if (std::strcmp(model.driverName, driverName) == 0) return &model;
    }
    return nullptr;
}

const MediaEntry* mediaSizes(std::size_t* count) { return table(kMediaSizes, count); }

const MediaEntry* mediaForPage(const char* pageSizeName, unsigned widthPoints,
                               unsigned lengthPoints) {
    // The name is compared only with the PWG names: "A4" is not found by name and falls through to
    // the size search.
    if (pageSizeName != nullptr) {
        for (const MediaEntry& media : kMediaSizes) {
            if (std::strcmp(media.pwgName, pageSizeName) == 0) return &media;
        }
    }
    // The difference is taken as the larger minus the smaller, so unsigned subtraction cannot
    // wrap: 841 against 842 is within one point, while 597 against 595 is not.
    const auto near = [](unsigned a, unsigned b) { return (a > b ? a - b : b - a) <= kSizeSlack; };
    for (const MediaEntry& media : kMediaSizes) {
        // Width and length are compared as given, so a landscape 842 by 595 page does not match
        // A4; the first entry within reach wins.
        if (near(media.widthPoints, widthPoints) && near(media.lengthPoints, lengthPoints)) {
            return &media;
        }
    }
    return nullptr;
}

const SourceEntry* sources(std::size_t* count) { return table(kSources, count); }

unsigned mediaPositionFor(const char* ippName) {
    return valueByName(kSources, ippName, &SourceEntry::mediaPosition);
}

const MediaTypeEntry* mediaTypes(std::size_t* count) { return table(kMediaTypes, count); }

unsigned cupsMediaTypeFor(const char* ippName) {
    return valueByName(kMediaTypes, ippName, &MediaTypeEntry::cupsMediaType);
}

const VendorEntry* vendorSettings(std::size_t* count) { return table(kVendorSettings, count); }

}  // namespace hbrapp
