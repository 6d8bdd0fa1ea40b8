/*
 * Connects a host-raster device to PAPPL. fillDriverData describes a model and installs the
 * callbacks, and PAPPL then drives each raster job through startJob, startPage, writeLine for each
 * line, endPage and endJob. A PrintingJob is allocated in startJob and attached as the job's data.
 * It carries the gated device, the command output and the device job across those calls until
 * endJob frees it. Jobs already in the device's own format skip that path and are copied byte for
 * byte by printRawFile. deviceJobSettings and devicePage turn PAPPL's options and raster header
 * into the device job's settings and page description, and devicePage refuses raster the device
 * cannot take.
 */
#include "printer_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "device_gate.h"
#include "hbr_models.h"

namespace hbrapp {

namespace {

// The one resolution besides kDefaultResolution that a job or page may use; any other job
// resolution falls back to the default.
constexpr int kLowResolution = 300;
// Raster formats that PAPPL streams page by page to the driver, once.
constexpr const char* kStreamedFormats[] = {"image/pwg-raster", "image/urf"};
// PAPPL's supply level for "not known".
constexpr int kUnknownSupplyLevel = -1;
// Bytes of a raw job copied to the device at a time.
constexpr size_t kCopyChunk = 65536;

// What a printing job holds between the callbacks.
struct PrintingJob {
    JobDevice output;  // where the command stream goes
    // Wraps output.device with writeToDevice and flushDevice; its failed flag is what endJob
    // checks before finishing the device job.
    CommandOutput out;
    // Started on out in startJob, and finished or abandoned in endJob.
    DeviceJob device;
    // endPage resets this to Ok so one page's failure does not carry over to the next page.
    DeviceStatus lineStatus = DeviceStatus::Ok;  // the page's first failed line
};

// A write counts as good only when the device took every byte: a negative result or a short write,
// e.g. 40000 of 65536 bytes, both give false.
bool writeToDevice(void* context, const uint8_t* data, size_t size) {
    const ssize_t written = papplDeviceWrite(static_cast<pappl_device_t*>(context), data, size);
    return written >= 0 && static_cast<size_t>(written) == size;
}

// The flush's outcome is not checked, so this reports success each time.
bool flushDevice(void* context) {
    papplDeviceFlush(static_cast<pappl_device_t*>(context));
    return true;
}

// Null before startJob has attached a PrintingJob and after endJob has cleared it, which is why
// each callback checks the result.
PrintingJob* printingJob(pappl_job_t* job) { return static_cast<PrintingJob*>(papplJobGetData(job)); }

// Gives the sentence used in the page's log line and job message; a value outside the enumeration
// falls through to the final text.
const char* statusText(DeviceStatus status) {
    switch (status) {
        case DeviceStatus::Ok:
            return "done";
        case DeviceStatus::WriteFailed:
            return "the printer could not be sent the print data";
        case DeviceStatus::Refused:
            return "the page is larger than the printer's largest paper";
        case DeviceStatus::NoMemory:
            return "there is not enough memory for the page";
        case DeviceStatus::OutOfOrder:
            return "the raster lines came out of order";
        case DeviceStatus::ResolutionChanged:
            return "its resolution differs from the first page's";
    }
    return "unknown failure";
}

// Ok passes as true with nothing logged; any other status is logged and set as the job message
// with the page number, and gives false.
bool reportFailure(pappl_job_t* job, DeviceStatus status, unsigned page) {
    if (status == DeviceStatus::Ok) return true;
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Page %u: %s.", page, statusText(status));
    papplJobSetMessage(job, "Page %u: %s.", page, statusText(status));
    return false;
}

bool startJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
    // The gate is entered before anything else; a null device means it was not granted, and the
    // job fails with nothing to undo.
    JobDevice output = enterDeviceGate(job, device);
    if (output.device == nullptr) return false;
    // nothrow, so a failed allocation is reported through PAPPL instead of throwing; the gate
    // entered above must then be left here, since no PrintingJob holds it.
    PrintingJob* printing = new (std::nothrow) PrintingJob;
    if (printing == nullptr) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Not enough memory for the job.");
        leaveDeviceGate(job, &output);
        return false;
    }
    printing->output = output;
    // The gated device is both the write and the flush context, and the failed flag starts false.
    printing->out = CommandOutput{writeToDevice, flushDevice, output.device, false};
    // The copies asked of the device depend on whether this job's format reaches the driver only
    // once (see copiesMadeByDevice).
    startDeviceJob(&printing->device, &printing->out,
                   deviceJobSettings(*options, papplJobGetUsername(job), papplJobGetName(job),
                                     copiesMadeByDevice(papplJobGetFormat(job))));
    // Attached only after setup succeeds, so later callbacks see either null or a fully set-up
    // job.
    papplJobSetData(job, printing);
    return true;
}

bool startPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned page) {
    PrintingJob* printing = printingJob(job);
    // A job whose start failed has no data, so its pages fail too.
    if (printing == nullptr) return false;
    DevicePage description;
    const char* problem = nullptr;
    // Refused raster is caught before the device is told of the page, and devicePage's reason goes
    // to both the log and the job message.
    if (!devicePage(*options, &description, &problem)) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Page %u cannot be printed: %s.", page, problem);
        papplJobSetMessage(job, "Page %u cannot be printed: %s.", page, problem);
        return false;
    }
    return reportFailure(job, startDevicePage(&printing->device, description), page);
}

// PAPPL 1.3.1 does not look at what this returns for streamed raster: the
// page's first failure is kept, and the page's end reports it.
bool writeLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned y,
               const unsigned char* line) {
    PrintingJob* printing = printingJob(job);
    if (printing == nullptr) return false;
    // Each line is still passed on after a failure on this page, with its row index y and the
    // raster width in pixels.
    const DeviceStatus status =
        writeDeviceLine(&printing->device, y, line, options->header.cupsWidth);
    if (printing->lineStatus == DeviceStatus::Ok) printing->lineStatus = status;
    return status == DeviceStatus::Ok;
}

bool endPage(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned page) {
    PrintingJob* printing = printingJob(job);
    if (printing == nullptr) return false;
    // Read and reset before endDevicePage, so the next page starts clean even when this one
    // failed.
    const DeviceStatus lineStatus = printing->lineStatus;
    printing->lineStatus = DeviceStatus::Ok;
    const DeviceStatus status = endDevicePage(&printing->device);
    // A line failure takes precedence over the page-end status, but the device page is ended
    // either way.
    return reportFailure(job, lineStatus != DeviceStatus::Ok ? lineStatus : status, page);
}

bool endJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
    PrintingJob* printing = printingJob(job);
    if (printing == nullptr) return false;
    // Once a write to the device has failed, the job counts as failed and endDeviceJob is not
    // called.
    DeviceStatus status = DeviceStatus::WriteFailed;
    if (!printing->out.failed) status = endDeviceJob(&printing->device);
    // Runs on success and on failure alike, before the gate is left and the PrintingJob is
    // deleted.
    abandonDeviceJob(&printing->device);
    leaveDeviceGate(job, &printing->output);
    // The job's data is cleared before the delete, so no later callback finds a freed pointer.
    papplJobSetData(job, nullptr);
    delete printing;
    if (status != DeviceStatus::Ok) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The job could not be sent to the printer.");
        papplJobSetMessage(job, "The job could not be sent to the printer.");
        return false;
    }
    return true;
}

// The device has no panel, light or speaker, and its command stream no way
// to call for attention: the application is the printer's front panel, so
// the message is shown in its log, which its web pages display.
void identify(pappl_printer_t* printer, pappl_identify_actions_t, const char* message) {
    // A null or empty message falls back to the words "this printer".
    papplLogPrinter(printer, PAPPL_LOGLEVEL_WARN, "Identify-Printer: %s",
                    message != nullptr && *message != '\0' ? message : "this printer");
}

// A job in the device's own format is sent to it as it is.
bool printRawFile(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
    const char* path = papplJobGetFilename(job);
    // The file is opened before the gate is entered, so a file that cannot be opened never takes
    // the device.
    std::FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to open the print file.");
        return false;
    }
    JobDevice output = enterDeviceGate(job, device);
    bool ok = output.device != nullptr;
    std::vector<unsigned char> chunk(kCopyChunk);
    size_t got;
    // Copies at most kCopyChunk bytes at a time and stops at end of file or at the first write
    // that does not take the whole chunk.
    while (ok && (got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
        ok = writeToDevice(output.device, chunk.data(), got);
    }
    // A zero from fread means either end of file or a read error; ferror tells them apart, so a
    // failed read fails the job.
    ok = ok && !std::ferror(file);
    std::fclose(file);
    // Flushes and leaves only when the gate was entered; a job refused at the gate has nothing to
    // release.
    if (output.device != nullptr) {
        papplDeviceFlush(output.device);
        leaveDeviceGate(job, &output);
    }
    if (!ok) papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The job could not be sent to the printer.");
    return ok;
}

const char* vendorValue(const pappl_pr_options_t& options, const char* name) {
    // Null when the job's vendor options do not name this setting.
    return cupsGetOption(name, options.num_vendor, options.vendor);
}

// An integer vendor setting kept to its offered choices: a value that is not
// one of them is taken as the default.
int integerSetting(const VendorEntry& entry, const char* value) {
    if (value == nullptr) return entry.defaultValue;
    char* end = nullptr;
    const long number = std::strtol(value, &end, 10);
    // The whole text must be a base-10 number: for "20abc", end stops at 'a' and the default is
    // used; an empty text leaves end at value.
    if (end == value || *end != '\0') return entry.defaultValue;
    // The number must equal an offered choice exactly; a number not in the table, such as 25 for
    // brightness, gives the default.
    for (size_t i = 0; i < entry.choiceCount; ++i) {
        if (entry.choices[i] == number) return entry.choices[i];
    }
    return entry.defaultValue;
}

bool booleanSetting(const VendorEntry& entry, const char* value) {
    // Once a value is given, only the exact text "true" is true; "yes", "TRUE" or "1" all give
    // false, not the default.
    if (value == nullptr) return entry.defaultValue != 0;
    return std::strcmp(value, "true") == 0;
}

void setMediaCol(pappl_media_col_t* col, const char* pwgName, const char* source,
                 const char* type) {
    // Zeroed first, so an unknown PWG name leaves width and length at 0 and every text field
    // terminated.
    std::memset(col, 0, sizeof *col);
    // PWG sizes are in hundredths of a millimetre: iso_a4_210x297mm gives 21000 by 29700.
    if (const pwg_media_t* media = pwgMediaForPWG(pwgName)) {
        col->size_width = media->width;
        col->size_length = media->length;
    }
    // snprintf truncates any name longer than the fixed field.
    std::snprintf(col->size_name, sizeof col->size_name, "%s", pwgName);
    std::snprintf(col->source, sizeof col->source, "%s", source);
    std::snprintf(col->type, sizeof col->type, "%s", type);
}

void addVendorAttributes(ipp_t* attributes, pappl_pr_driver_data_t* data) {
    size_t count = 0;
    const VendorEntry* entries = vendorSettings(&count);
    // The vendor list is rebuilt from zero and capped at PAPPL_MAX_VENDOR; settings past the cap
    // get neither a name nor attributes.
    data->num_vendor = 0;
    for (size_t i = 0; i < count && data->num_vendor < PAPPL_MAX_VENDOR; ++i) {
        const VendorEntry& entry = entries[i];
        // PAPPL's vendor list holds the bare name, and the attributes below add the "-supported"
        // and "-default" suffixes to it.
        data->vendor[data->num_vendor++] = entry.ippName;
        const std::string supported = std::string(entry.ippName) + "-supported";
        const std::string defaulted = std::string(entry.ippName) + "-default";
        if (entry.kind == VendorKind::IntegerChoice) {
            ippAddIntegers(attributes, IPP_TAG_PRINTER, IPP_TAG_INTEGER, supported.c_str(),
                           static_cast<int>(entry.choiceCount), entry.choices);
            ippAddInteger(attributes, IPP_TAG_PRINTER, IPP_TAG_INTEGER, defaulted.c_str(),
                          entry.defaultValue);
        } else {
            // A boolean setting lists true as supported; its default comes from the table's
            // integer, with any non-zero value read as true.
            ippAddBoolean(attributes, IPP_TAG_PRINTER, supported.c_str(), 1);
            ippAddBoolean(attributes, IPP_TAG_PRINTER, defaulted.c_str(),
                          static_cast<char>(entry.defaultValue != 0));
        }
    }
}

// IPP Everywhere attributes that PAPPL leaves to the driver: the printer
// offers no preferred values beyond its -supported ones, and with one toner
// colour the only rendering intent is the automatic one.
void addConformanceAttributes(ipp_t* attributes) {
    ippAddBoolean(attributes, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
    ippAddString(attributes, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD),
                 "print-rendering-intent-supported", nullptr, "auto");
    ippAddString(attributes, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD),
                 "print-rendering-intent-default", nullptr, "auto");
}

// One PAPPL driver entry per model table row, with the strings pointing into that table and the
// last field left null.
std::vector<pappl_pr_driver_t> buildDriverList() {
    size_t count = 0;
    const ModelEntry* entries = models(&count);
    std::vector<pappl_pr_driver_t> list;
    for (size_t i = 0; i < count; ++i) {
        list.push_back({entries[i].driverName, entries[i].makeAndModel, entries[i].deviceId,
                        nullptr});
    }
    return list;
}

// The value of KEY in an IEEE 1284 device ID, or an empty text.
std::string deviceIdValue(const char* deviceId, const char* key, const char* shortKey) {
    std::string result;
    cups_option_t* pairs = nullptr;
    // papplDeviceParseID splits the ID into key/value pairs, which are freed below once the value
    // has been copied into result.
    const int count = papplDeviceParseID(deviceId, &pairs);
    const char* value = cupsGetOption(key, count, pairs);
    // The long key is tried first, then its short form, e.g. MANUFACTURER and then MFG.
    if (value == nullptr) value = cupsGetOption(shortKey, count, pairs);
    if (value != nullptr) result = value;
    cupsFreeOptions(count, pairs);
    return result;
}

}  // namespace

void printerCreated(pappl_printer_t* printer, void*) {
    // The toner, whose level the device never reports back.
    pappl_supply_t toner;
    // Zeroed so that fields not set below hold nothing left over.
    std::memset(&toner, 0, sizeof toner);
    toner.color = PAPPL_SUPPLY_COLOR_BLACK;
    std::snprintf(toner.description, sizeof toner.description, "Black Toner");
    toner.is_consumed = true;
    toner.level = kUnknownSupplyLevel;
    toner.type = PAPPL_SUPPLY_TYPE_TONER_CARTRIDGE;
    // The printer gets exactly one supply.
    papplPrinterSetSupplies(printer, 1, &toner);
}

pappl_pr_driver_t* printerDrivers(int* count) {
    // Built on the first call; the static vector is never changed afterwards, so the returned
    // pointer stays valid.
    static std::vector<pappl_pr_driver_t> list = buildDriverList();
    *count = static_cast<int>(list.size());
    return list.data();
}

const char* driverForDevice(const char*, const char*, const char* deviceId, void*) {
    // Without an ID there is no automatic match.
    if (deviceId == nullptr || *deviceId == '\0') return nullptr;
    const std::string maker = deviceIdValue(deviceId, "MANUFACTURER", "MFG");
    const std::string model = deviceIdValue(deviceId, "MODEL", "MDL");
    size_t count = 0;
    const ModelEntry* entries = models(&count);
    for (size_t i = 0; i < count; ++i) {
        // The table's IDs are searched with the short keys and a trailing ';', so a device
        // reporting model "AB" does not match an entry for "ABCD", and both maker and model must
        // be present.
        const std::string id = entries[i].deviceId;
        if (!maker.empty() && !model.empty() &&
            id.find("MFG:" + maker + ";") != std::string::npos &&
            id.find("MDL:" + model + ";") != std::string::npos) {
            return entries[i].driverName;
        }
    }
    return nullptr;
}

bool fillDriverData(pappl_system_t*, const char* driverName, const char*, const char*,
                    pappl_pr_driver_data_t* data, ipp_t** attributes, void*) {
    const ModelEntry* model = findModel(driverName);
    // An unknown driver name is refused before anything in data is touched.
    if (model == nullptr || data == nullptr) return false;

    // Identification can only display the message, through identify.
    data->identify_cb = identify;
    data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
    data->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
    data->printfile_cb = printRawFile;
    data->rstartjob_cb = startJob;
    data->rstartpage_cb = startPage;
    data->rwriteline_cb = writeLine;
    data->rendpage_cb = endPage;
    data->rendjob_cb = endJob;
    // Without a format of its own, PAPPL 1.3.1 follows a null pointer when
    // a job comes in a format it cannot convert.
    data->format = kDeviceFormat;

    std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s", model->makeAndModel);
    data->ppm = model->pagesPerMinute;
    data->kind = PAPPL_KIND_DOCUMENT | PAPPL_KIND_ENVELOPE | PAPPL_KIND_LABEL;
    data->has_supplies = true;
    data->color_supported = PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_MONOCHROME;
    data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
    data->content_default = PAPPL_CONTENT_AUTO;
    data->quality_default = IPP_QUALITY_NORMAL;
    data->scaling_default = PAPPL_SCALING_AUTO;
    data->orient_default = IPP_ORIENT_PORTRAIT;
    // 8-bit grey in: the tone curve and the halftone screen are the device's
    // own, as with the filter.
    data->raster_types = PAPPL_PWG_RASTER_TYPE_BLACK_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
    data->force_raster_type = PAPPL_PWG_RASTER_TYPE_NONE;
    data->duplex = PAPPL_DUPLEX_NORMAL;
    data->sides_supported = PAPPL_SIDES_ONE_SIDED | PAPPL_SIDES_TWO_SIDED_LONG_EDGE |
                            PAPPL_SIDES_TWO_SIDED_SHORT_EDGE;
    data->sides_default = PAPPL_SIDES_ONE_SIDED;
    data->finishings = PAPPL_FINISHINGS_NONE;

    data->num_resolution = 0;
    // One square resolution per entry of kResolutions, in the table's order.
    for (int dpi : kResolutions) {
        data->x_resolution[data->num_resolution] = dpi;
        data->y_resolution[data->num_resolution] = dpi;
        ++data->num_resolution;
    }
    data->x_default = kDefaultResolution;
    data->y_default = kDefaultResolution;

    // The device places the raster at the sheet's corner: the whole sheet is
    // the page, as in the PPD.
    data->borderless = false;
    // Zero margins on every side report the whole sheet as printable.
    data->left_right = 0;
    data->bottom_top = 0;

    size_t count = 0;
    const MediaEntry* sizes = mediaSizes(&count);
    data->num_media = 0;
    // Each media list is filled up to PAPPL's fixed array size, and entries past it are dropped
    // without notice.
    for (size_t i = 0; i < count && data->num_media < PAPPL_MAX_MEDIA; ++i) {
        data->media[data->num_media++] = sizes[i].pwgName;
    }
    const SourceEntry* trays = sources(&count);
    data->num_source = 0;
    for (size_t i = 0; i < count && data->num_source < PAPPL_MAX_SOURCE; ++i) {
        data->source[data->num_source] = trays[i].ippName;
        // Each source is reported as loaded with the default media and type, and media_ready is
        // indexed like source.
        setMediaCol(&data->media_ready[data->num_source], kDefaultMedia, trays[i].ippName,
                    kDefaultMediaType);
        ++data->num_source;
    }
    setMediaCol(&data->media_default, kDefaultMedia, kDefaultSource, kDefaultMediaType);
    const MediaTypeEntry* types = mediaTypes(&count);
    data->num_type = 0;
    for (size_t i = 0; i < count && data->num_type < PAPPL_MAX_TYPE; ++i) {
        data->type[data->num_type++] = types[i].ippName;
    }

    // Attributes are added only when PAPPL passes a place for them; an empty list is created when
    // there is none yet.
    if (attributes != nullptr) {
        if (*attributes == nullptr) *attributes = ippNew();
        addVendorAttributes(*attributes, data);
        addConformanceAttributes(*attributes);
    }
    return true;
}

bool copiesMadeByDevice(const char* format) {
    // With no format, PAPPL makes the copies.
    if (format == nullptr) return false;
    for (const char* streamed : kStreamedFormats) {
        // An exact, case-sensitive match against the two streamed raster types.
        if (std::strcmp(format, streamed) == 0) return true;
    }
    return false;
}

DeviceJobSettings deviceJobSettings(const pappl_pr_options_t& options, const char* user,
                                    const char* title, bool deviceMakesCopies) {
    DeviceJobSettings settings;
    // Null names become empty texts.
    settings.user = user != nullptr ? user : "";
    settings.title = title != nullptr ? title : "";
    // Copies go to the device only when it makes them and a positive count was asked for;
    // otherwise 1 is sent, e.g. for 4 copies of a JPEG job or for a count of 0.
    settings.copies = deviceMakesCopies && options.copies > 0 ? options.copies : 1;
    // The device is not asked to collate.
    settings.collate = false;
    settings.mediaPosition = mediaPositionFor(options.media.source);
    // Duplex codes are 0 for one-sided, 1 for long edge and 2 for short edge; any other sides
    // value prints one-sided.
    switch (options.sides) {
        case PAPPL_SIDES_TWO_SIDED_LONG_EDGE:
            settings.duplexMode = 1;
            break;
        case PAPPL_SIDES_TWO_SIDED_SHORT_EDGE:
            settings.duplexMode = 2;
            break;
        default:
            settings.duplexMode = 0;
            break;
    }
    // Only the first resolution value is read: 300 stays 300, and anything else, e.g. 150, becomes
    // kDefaultResolution.
    settings.resolution =
        options.printer_resolution[0] == kLowResolution ? kLowResolution : kDefaultResolution;

    size_t count = 0;
    const VendorEntry* entries = vendorSettings(&count);
    // Each vendor setting is read by name from the job's options and routed by its kind; an absent
    // or invalid value gives the table's default.
    for (size_t i = 0; i < count; ++i) {
        const VendorEntry& entry = entries[i];
        const char* value = vendorValue(options, entry.ippName);
        switch (entry.setting) {
            case VendorSetting::Brightness:
                // A brighter page takes less toner: the tone shift is minus
                // the brightness, as the filter reads its option.
                settings.toneBrightness = -integerSetting(entry, value);
                break;
            case VendorSetting::Contrast:
                settings.toneContrast = integerSetting(entry, value);
                break;
            case VendorSetting::QuietMode:
                settings.engineSpeed = booleanSetting(entry, value);
                break;
            case VendorSetting::ContinuousFeeding:
                settings.feeding = booleanSetting(entry, value);
                break;
        }
    }
    return settings;
}

bool devicePage(const pappl_pr_options_t& options, DevicePage* page, const char** problem) {
    const auto& header = options.header;
    const char* reason = nullptr;
    // The checks run in order, the first reason found is the one returned, and later checks are
    // skipped once a reason is set.
    if (header.cupsBitsPerColor != 8 || header.cupsBitsPerPixel != 8) {
        reason = "its pixels are not 8-bit grey";
    } else if (header.cupsColorSpace == CUPS_CSPACE_K) {
        // K samples are marked as toner and SW or W as luminance; a page refused by a later check
        // may still have this field set.
        page->samples = SampleKind::Toner;
    } else if (header.cupsColorSpace == CUPS_CSPACE_SW || header.cupsColorSpace == CUPS_CSPACE_W) {
        page->samples = SampleKind::Luminance;
    } else {
        reason = "its colour space is neither grey nor black";
    }
    const unsigned dpi = header.HWResolution[0];
    // An 8-bit grey pixel is one byte, so a line needs at least cupsWidth bytes; padding beyond
    // that is allowed.
    if (reason == nullptr && header.cupsBytesPerLine < header.cupsWidth) {
        reason = "its lines are shorter than its width";
    }
    // Both axes must agree and be 300 or 600; 300 by 600 is refused because the axes differ.
    if (reason == nullptr && (dpi != header.HWResolution[1] ||
                              (dpi != kLowResolution && dpi != kDefaultResolution))) {
        reason = "its resolution is neither 300 nor 600 dpi";
    }
    if (reason != nullptr) {
        // problem may be null when the caller does not want the reason.
        if (problem != nullptr) *problem = reason;
        return false;
    }
    // From here the page is accepted and filled in; on refusal, page may hold only the samples
    // field.
    page->resolution = static_cast<int>(dpi);
    page->header.cupsWidth = header.cupsWidth;
    page->header.cupsHeight = header.cupsHeight;
    page->header.orientation = static_cast<int>(options.orientation_requested);
    page->header.pageSize[0] = header.PageSize[0];
    page->header.pageSize[1] = header.PageSize[1];
    page->header.cupsMediaType = cupsMediaTypeFor(options.media.type);
    // The paper is the page's own: a client's raster need not be on the
    // job's media. A paper of the table goes by the PPD's name and size, as
    // the filter gets them from CUPS; any other by its own name, which the
    // device takes as "other paper".
    if (const MediaEntry* media =
            mediaForPage(header.cupsPageSizeName, header.PageSize[0], header.PageSize[1])) {
        // A matched paper replaces the raster's size with the table's points, e.g. 595 x 841
        // becomes 595 x 842 for A4.
        page->mediaName = media->deviceName;
        page->header.pageSize[0] = media->widthPoints;
        page->header.pageSize[1] = media->lengthPoints;
    } else {
        // Unmatched paper keeps the raster's size and takes the header's page-size name, or the
        // job's media name when the header has none.
        page->mediaName = header.cupsPageSizeName[0] != '\0' ? header.cupsPageSizeName
                                                              : options.media.size_name;
    }
    return true;
}

}  // namespace hbrapp
