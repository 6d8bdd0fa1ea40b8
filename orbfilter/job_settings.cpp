/*
 * Turns a job's print options and the user's configuration file into a JobSettings record and its
 * JobTicket. readJobSettings reads options through cupsGetOption in numbered steps, reading
 * numbers with readInteger and readDecimal and clamping colour values to kColourOptionRanges.
 * readUserSettings lets lines of the user's file override the job name, flags, cover, interleaving
 * and insert settings the record holds. That file is a key=value line list that loadUserConfig
 * fills only for a local account. The folder searched for user files is one file-level pointer
 * that setUserConfigRoot changes for every later load.
 */
#include "job_settings.h"

#include "user_config_file.h"

#include <pwd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <locale.h>
#include <new>

namespace {

// Option names of the print dialog's layout and orientation settings.
constexpr const char* kLayoutRowsOption = "com.apple.print.PrintSettings.PMLayoutRows..n.";
constexpr const char* kLayoutColumnsOption = "com.apple.print.PrintSettings.PMLayoutColumns..n.";
constexpr const char* kOrientationOption =
    "com.apple.print.subTicket.page_format_ticket..d.com.apple.print.PageFormat.PMOrientation..n.";

// Room for the "%y%m%d %H%M%S" stamp and its terminator.
constexpr std::size_t kStampBufferSize = 16;

// Where the user configuration files are looked for; tests point it elsewhere.
const char* configRoot = kDefaultUserConfigRoot;


// Every option lookup goes through here; cupsGetOption gives nullptr when the option was not
// given.
const char* option(const char* name, int optionCount, cups_option_t* options) {
    return cupsGetOption(name, optionCount, options);
}

// Only the exact words "True" and "true" count; "TRUE", "1" or a missing option are off.
bool isOnKeyword(const char* value) {
    return value != nullptr && (std::strcmp(value, "True") == 0 || std::strcmp(value, "true") == 0);
}

// A missing option reads as 0, the same as an explicit 0.
int integerOption(const char* name, int optionCount, cups_option_t* options) {
    const char* value = option(name, optionCount, options);
    return value != nullptr ? readInteger(value) : 0;
}

// Narrows the clamped double; colourAdjustment has already turned non-finite readings into 0.
float colourFloat(const char* name, int optionCount, cups_option_t* options) {
    return static_cast<float>(colourAdjustment(name, optionCount, options));
}

// Cut toward zero: the monochrome set is whole numbers.
int colourInteger(const char* name, int optionCount, cups_option_t* options) {
    return clampToInt(colourAdjustment(name, optionCount, options));
}

// The master hue is read as a decimal integer, within its range.
int hueMasterOption(int optionCount, cups_option_t* options) {
    const int value = integerOption("CaHueMaster", optionCount, options);
    const ColourOptionRange* range = colourOptionRange("CaHueMaster");
    return range != nullptr ? std::clamp(value, range->lowest, range->highest) : value;
}

// The device's insert modes; any other number means no inserts, so that the
// insert handler, the removal of the insert block and the page stream agree
// (the insert step would search its marker without end for a mode it does
// not know).
constexpr int kLastPageinsertMode = 3;

// For example, "2" gives 2, while "7" or "-3" give -1.
int pageinsertMode(const char* text) {
    int mode = readInteger(text);
    return mode >= 0 && mode <= kLastPageinsertMode ? mode : -1;
}

}  // namespace

// Linear search in table order: the first entry with a matching option name wins. An unknown name
// gives nullptr, which callers take as no clamping.
const ColourOptionRange* colourOptionRange(const char* name) {
    for (const ColourOptionRange& range : kColourOptionRanges) {
        if (std::strcmp(range.option, name) == 0) {
            return &range;
        }
    }
    return nullptr;
}

// Missing text, or a reading that is not finite as a double or as a float, gives 0. A value the
// float fields cannot hold is therefore dropped, not clamped. With a range of, say, -10 to 10, a
// text of 25 gives 10; without a range the reading is returned as is.
double colourAdjustment(const char* name, int optionCount, cups_option_t* options) {
    const char* text = option(name, optionCount, options);
    if (text == nullptr) {
        return 0.0;
    }
    const double value = readDecimal(text);
    const float narrowed = readFloat(text);
    if (!std::isfinite(value) || !std::isfinite(narrowed)) {
        return 0.0;
    }
    const ColourOptionRange* range = colourOptionRange(name);
    if (range == nullptr) {
        return value;
    }
    return std::clamp(value, static_cast<double>(range->lowest),
                      static_cast<double>(range->highest));
}

// A null title becomes an empty name, which cleanJobName leaves as it is.
void setJobName(JobTicket& ticket, const char* text) {
    ticket.jobName = text != nullptr ? text : "";
    cleanJobName(ticket);
}

void cleanJobName(JobTicket& ticket) {
    if (ticket.jobName.empty()) {
        return;
    }
    std::string name = substring(ticket.jobName.c_str(), 1, static_cast<long>(kJobNameMaxLength));
    int all = 0;
    // If replaceOccurrences gives nothing, the text from before that pass is kept.
    if (std::optional<std::string> unescaped = replaceOccurrences(name, "\\ ", " ", &all)) {
        name = *unescaped;
    }
    all = 0;
    if (std::optional<std::string> unquoted = replaceOccurrences(name, "\"", "", &all)) {
        name = *unquoted;
    }
    ticket.jobName = name;
}

void unescapeUserName(JobTicket& ticket) {
    const std::string& name = ticket.userName;
    if (name.empty()) {
        return;
    }
    std::string result;
    std::size_t i = 0;
    while (i < name.size()) {
        if (name[i] != '\\') {
            result += name[i];
            ++i;
            continue;
        }
        // The backslash goes; the escaped character and the one after the
        // pair are taken as they are.
        if (i + 1 < name.size()) {
            result += name[i + 1];
        }
        if (i + 2 < name.size()) {
            result += name[i + 2];
        }
        // Skips the backslash and both characters taken. For example, a\bcd becomes abcd, and a
        // trailing backslash adds nothing.
        i += 3;
    }
    ticket.userName = result;
}

void stampJobName(const JobSettings& settings, char* buffer, std::size_t size) {
    // A null buffer or zero size writes nothing. Otherwise snprintf cuts the whole text to size
    // and always ends it with a terminator.
    if (buffer == nullptr || size == 0) {
        return;
    }
    // Stays empty if the local time cannot be found, so the result then ends in a lone blank. The
    // stamp is 13 characters (six digits, a blank, six digits) plus the terminator.
    char stamp[kStampBufferSize] = "";
    std::time_t now = std::time(nullptr);
    std::tm local {};
    if (localtime_r(&now, &local) != nullptr) {
        std::strftime(stamp, sizeof stamp, "%y%m%d %H%M%S", &local);
    }
    std::string name;
    // The name is taken only when more than kStampReserve bytes exist, and is cut so that reserve
    // is left for the blank and the stamp.
    if (settings.jobTicket != nullptr && size > kStampReserve) {
        name = substring(settings.jobTicket->jobName.c_str(), 1,
                         static_cast<long>(size - kStampReserve));
    }
    std::snprintf(buffer, size, "%s %s", name.c_str(), stamp);
}

bool isControlCharacter(char c) {
    // The cast makes bytes from 0x80 up, which are negative where char is signed, count as not
    // control characters.
    const unsigned char code = static_cast<unsigned char>(c);
    return code < 0x20 || code == 0x7F;
}

// Rejects null, empty, any slash, "." and "..", so each name adds exactly one folder level under
// the root.
bool isPathComponent(const char* name) {
    return name != nullptr && name[0] != '\0' && std::strchr(name, '/') == nullptr &&
           std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// The key ends at the first '=', so "A=b=c" has key "A" and value "b=c". A line with no '=' has no
// key and is never matched.
std::optional<std::string_view> configLineKey(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return line.substr(0, equals);
}

std::optional<std::string> userConfigFilePath(const char* root, const char* user,
                                              const char* queue) {
    if (!isPathComponent(user) || !isPathComponent(queue)) {
        return std::nullopt;
    }
    char path[kUserConfigPathSize];
    int needed = std::snprintf(path, sizeof path, "%s/%s/%s.cfg", root, user, queue);
    // snprintf returns the length it wanted, so a negative or oversized result gives no path
    // rather than a cut one.
    if (needed < 0 || static_cast<std::size_t>(needed) >= sizeof path) {
        return std::nullopt;
    }
    return std::string(path);
}

const char* userConfigRoot() {
    return configRoot;
}

void setUserConfigRoot(const char* folder) {
    // nullptr restores kDefaultUserConfigRoot.
    configRoot = folder != nullptr ? folder : kDefaultUserConfigRoot;
}

bool isLocalUser(const char* const argv[]) {
    const char* user = argv[kArgUser];
    // True only when the user argument names an account that getpwnam finds.
    return user != nullptr && user[0] != '\0' && getpwnam(user) != nullptr;
}

UserConfig loadUserConfig(const char* const argv[]) {
    UserConfig config;
    config.localUser = isLocalUser(argv);
    if (!config.localUser) {
        return config;
    }
    const char* user = argv[kArgUser];
    const char* queue = argv[kArgQueue];
    // The path is built only as a check: names that are not single components, or that overflow
    // kUserConfigPathSize, leave the line list empty and no file is read.
    if (!userConfigFilePath(configRoot, user, queue)) {
        return config;
    }
    ConfigFileResult file = readUserConfigFile(configRoot, user, queue);
    // Any other status leaves the list empty, the same as a file with no lines.
    if (file.status == ConfigFileStatus::Ok) {
        config.lines = std::move(file.config.lines);
    }
    return config;
}

std::optional<std::string> lookupUserConfig(const UserConfig& config, const char* key) {
    if (key == nullptr) {
        return std::nullopt;
    }
    // The first line whose key equals key exactly wins, and later duplicates are ignored. The
    // value is everything after that first '=' and may be empty.
    for (const std::string& line : config.lines) {
        std::optional<std::string_view> lineKey = configLineKey(line);
        if (lineKey && *lineKey == key) {
            return line.substr(lineKey->size() + 1);
        }
    }
    return std::nullopt;
}

void readJobSettings(JobSettings& settings, int optionCount, cups_option_t* options,
                     const char* const argv[]) {
    // 1. Pages per sheet.
    if (const char* numberUp = option("number-up", optionCount, options)) {
        // number-up takes precedence over the layout options.
        settings.nup = readInteger(numberUp);
    } else if (const char* rows = option(kLayoutRowsOption, optionCount, options)) {
        const char* columns = option(kLayoutColumnsOption, optionCount, options);
        // The product is taken in long long and clamped; for example, 2 rows by 3 columns gives 6.
        // Rows without columns give 1, and with neither option nup keeps its value.
        settings.nup = columns != nullptr
                           ? clampToInt(static_cast<long long>(readInteger(rows)) * readInteger(columns))
                           : 1;
    }

    // 2. The job's identity. The name is cleaned a second time: dropping
    // quotes in the first pass can bring a backslash next to a blank.
    settings.jobTicket = std::make_unique<JobTicket>();
    JobTicket& ticket = *settings.jobTicket;
    setJobName(ticket, argv[kArgTitle]);
    ticket.userName = argv[kArgUser] != nullptr ? argv[kArgUser] : "";
    cleanJobName(ticket);
    unescapeUserName(ticket);
    // Cleared here; only a CustomAccountID line in readUserSettings sets it.
    ticket.accountIdFlag = 0;

    // 3-5.
    if (const char* rotation = option("Rot", optionCount, options)) {
        // Without Rot the rotation keeps the value a fresh JobTicket starts with.
        ticket.rotation = readInteger(rotation);
    }
    // Only whether the option is given counts, not its value; the same holds for page-border and
    // ZmUnspecified.
    ticket.accessCodeFlag = option("AccessCodeValue", optionCount, options) != nullptr ? 1 : 0;
    settings.borderFlag = option("page-border", optionCount, options) != nullptr ? 1 : 0;

    // 6. Duplex; an unknown value keeps what the record holds.
    if (const char* duplex = option("Duplex", optionCount, options)) {
        if (std::strcmp(duplex, "DuplexNoTumble") == 0) {
            // DuplexNoTumble maps to 2 and DuplexTumble to 1, both with duplexFlag set; None
            // clears both.
            settings.duplexNum = 2;
            settings.duplexFlag = 1;
        } else if (std::strcmp(duplex, "DuplexTumble") == 0) {
            settings.duplexNum = 1;
            settings.duplexFlag = 1;
        } else if (std::strcmp(duplex, "None") == 0) {
            settings.duplexNum = 0;
            settings.duplexFlag = 0;
        }
    }

    // 7-9.
    settings.unspecifiedFlag = option("ZmUnspecified", optionCount, options) != nullptr ? 1 : 0;
    copyText(settings.watermarkCode, isOnKeyword(option("Wren", optionCount, options)) ? "On" : "Off");
    // Custom watermark text starts empty here; readUserSettings fills it from CustomWatermarkSet.
    copyText(settings.watermarkCustomText, "");
    copyText(settings.adjustmentCode, isOnKeyword(option("Cadj", optionCount, options)) ? "On" : "Off");

    // 10-11.
    if (const char* orientation = option(kOrientationOption, optionCount, options)) {
        // Subtracted in long long so the lowest int cannot overflow before clampToInt. For
        // example, 1 gives 0 and 2 gives 1.
        settings.orientationFlag = clampToInt(static_cast<long long>(readInteger(orientation)) - 1);
    } else {
        settings.orientationFlag = 0;
    }
    // Each of these three reads 0 when its option is missing.
    settings.covermodeButtonState = integerOption("ZmCovermodeRadioButtonState", optionCount, options);
    settings.covermodeCode = integerOption("ZmCoverModeValue", optionCount, options);
    settings.transparencyinterleavingCode = integerOption("ZmIntLvValue", optionCount, options);

    // 12-13. Page inserts.
    const char* pins = option("Pins", optionCount, options);
    // The state is copied as given; only the exact text "On" reads the insert code and pages
    // below.
    copyText(settings.pageinsertState, pins != nullptr ? pins : "Off");
    const char* slot = option("InputSlot", optionCount, options);
    copyText(settings.inputSlot, slot != nullptr ? slot : "");
    if (std::strcmp(settings.pageinsertState, "On") == 0) {
        // With the state On but no ZmPageinsertValue, pageinsertCode keeps its earlier value.
        if (const char* code = option("ZmPageinsertValue", optionCount, options)) {
            settings.pageinsertCode = pageinsertMode(code);
        }
        if (const char* pages = option("ZmPageinsertNums", optionCount, options)) {
            copyText(settings.pageinsertValue, pages);
        }
    } else {
        settings.pageinsertCode = -1;
        copyText(settings.pageinsertValue, "");
    }

    // 14. Sheets are off for multi-up jobs unless the user file turns them on.
    if (settings.nup > 1) {
        settings.pageinsertCode = -1;
        settings.covermodeCode = 0;
        settings.transparencyinterleavingCode = 0;
    }

    // 15-17. Colour adjustment.
    const char* colorModel = option("ColorModel", optionCount, options);
    bool cmyk = colorModel != nullptr && std::strcmp(colorModel, "CMYK") == 0;
    // CMYK, or colour adjustment On, fills the float colour fields. Otherwise only the two integer
    // mono fields are set and the float ones keep their values.
    settings.colorMode = (cmyk || std::strcmp(settings.adjustmentCode, "On") == 0) ? 1 : 0;
    if (settings.colorMode == 1) {
        settings.brightnessValue = colourFloat("Cabt", optionCount, options);
        settings.contrastValue = colourFloat("Cact", optionCount, options);
        settings.hueMaster = hueMasterOption(optionCount, options);
        settings.hueRed = colourFloat("CaHr", optionCount, options);
        settings.hueYellow = colourFloat("CaHy", optionCount, options);
        settings.hueGreen = colourFloat("CaHg", optionCount, options);
        settings.hueCyan = colourFloat("CaHc", optionCount, options);
        settings.hueBlue = colourFloat("CaHb", optionCount, options);
        settings.hueMagenta = colourFloat("CaHm", optionCount, options);
        settings.saturationValue = colourFloat("Cast", optionCount, options);
        settings.cyanRed = colourFloat("CaCR", optionCount, options);
        settings.magentaGreen = colourFloat("CaMG", optionCount, options);
        settings.yellowBlue = colourFloat("CaYB", optionCount, options);
    } else {
        settings.brightnessMonoValue = colourInteger("Cabt", optionCount, options);
        settings.contrastMonoValue = colourInteger("Cact", optionCount, options);
    }
}

void readUserSettings(JobSettings& settings, const UserConfig& config) {
    // Nothing changes for an account that is not local. A key only needs to be present: an empty
    // AccessCode, CustomBox or CustomAccountID line still sets its flag.
    if (!config.localUser) {
        return;
    }
    if (settings.jobTicket == nullptr) {
        // A fresh ticket lets this run on a record that readJobSettings never filled.
        settings.jobTicket = std::make_unique<JobTicket>();
    }
    JobTicket& ticket = *settings.jobTicket;

    if (std::optional<std::string> text = lookupUserConfig(config, "CustomWatermarkSet")) {
        copyText(settings.watermarkCustomText, text->c_str());
    }
    if (std::optional<std::string> name = lookupUserConfig(config, "CustomJobName")) {
        settings.jobNameOverwriteFlag = 1;
        setJobName(ticket, name->c_str());
    }
    // Without a ReplaceJob line the current name, custom or not, gets the "%y%m%d %H%M%S" stamp
    // appended, cut to kStampedJobNameSize.
    if (!lookupUserConfig(config, "ReplaceJob")) {
        char stamped[kStampedJobNameSize];
        stampJobName(settings, stamped, sizeof stamped);
        setJobName(ticket, stamped);
    }
    if (lookupUserConfig(config, "AccessCode")) {
        ticket.accessCodeFlag = 1;
    }
    if (lookupUserConfig(config, "CustomBox")) {
        ticket.accessCodeFlag = 1;
    }
    if (lookupUserConfig(config, "CustomAccountID")) {
        ticket.accountIdFlag = 1;
    }
    if (std::optional<std::string> state = lookupUserConfig(config, "ZmCovermodeRadioButtonState")) {
        settings.covermodeButtonState = readInteger(state->c_str());
    }
    if (std::optional<std::string> code = lookupUserConfig(config, "ZmCoverModeValue")) {
        settings.covermodeCode = readInteger(code->c_str());
    }
    if (std::optional<std::string> code = lookupUserConfig(config, "ZmIntLvValue")) {
        settings.transparencyinterleavingCode = readInteger(code->c_str());
    }
    if (std::optional<std::string> state = lookupUserConfig(config, "Pins")) {
        copyText(settings.pageinsertState, state->c_str());
    }
    // Unlike readJobSettings, the code and pages here are taken whatever the Pins state, and the
    // multi-up reset of step 14 does not apply.
    if (std::optional<std::string> code = lookupUserConfig(config, "ZmPageinsertValue")) {
        settings.pageinsertCode = pageinsertMode(code->c_str());
    }
    if (std::optional<std::string> pages = lookupUserConfig(config, "ZmPageinsertNums")) {
        copyText(settings.pageinsertValue, pages->c_str());
    }
}
