// One print job for a host-based model, fed page by page and line by line as
// the printer application's raster callbacks receive it, and written as the
// same host raster command stream that the rastertohbr filter writes for the
// same pages and settings: the job-level commands with the first page, each
// page's setup, bands and end, and the closing commands.
//
// The filter learns that a page is the last one only after it; so does this
// job: a page's end command waits until the next page starts (not the last)
// or the job ends (the last).
#pragma once

#include <cstdint>
#include <string>

#include "command_stream.h"
#include "halftone.h"
#include "page_setup.h"

namespace hbrapp {

// The job's settings, as the filter takes them from its arguments and options.
struct DeviceJobSettings {
    std::string user;
    std::string title;
    int copies = 1;
    bool collate = false;
    unsigned mediaPosition = 0;  // the tray (MediaPosition)
    int duplexMode = 0;          // 0 one-sided, 1 long edge, 2 short edge
    bool feeding = false;        // continuous feeding
    bool engineSpeed = false;    // quiet mode
    int resolution = 600;        // dots per inch, 300 or 600
    int toneContrast = 0;        // the contrast setting
    int toneBrightness = 0;      // minus the brightness setting
};

// How the samples of a raster line read as toner.
enum class SampleKind {
    Toner,      // 8-bit toner amount: 0 none, 255 full (black_8)
    Luminance,  // 8-bit grey level: 255 white paper (sgray_8)
};

// One page as the raster header describes it.
struct DevicePage {
    hbr::PageHeaderValues header;  // sizes, orientation, paper size in points, media type
    const char* mediaName = nullptr;  // the PPD's PageSize name, or another name, or none
    SampleKind samples = SampleKind::Luminance;
    int resolution = 0;  // dots per inch the page was rendered at; 0 when not known
};

enum class DeviceStatus {
    Ok,
    WriteFailed,  // the device stream could not be written
    Refused,      // the page's sizes are beyond the device's limits
    NoMemory,     // the page's band buffers could not be allocated
    ResolutionChanged,  // the device takes one resolution per job, set by the first page
    OutOfOrder,   // a call that does not fit the job's state (a bug in the caller)
};

struct DeviceJob {
    CommandOutput* out = nullptr;
    DeviceJobSettings settings;
    hbr::ToneTable tone{};
    bool headerWritten = false;
    bool pageOpen = false;
    bool pageEndPending = false;  // a page's end command waits for the next page or the job's end
    uint32_t nextLine = 0;        // lines of the open page handed on so far
    int pagesSent = 0;
    DevicePage page;
    hbr::PageGeometry geometry;
    hbr::BandBuffers buffers;
};

// Begins a job; nothing is written before the first page.
void startDeviceJob(DeviceJob* job, CommandOutput* out, const DeviceJobSettings& settings);

// Starts a page: the job-level commands before the first page, the previous
// page's end, then the page's setup command. The first page's resolution,
// when known, is the job's (the filter, too, sends the resolution the raster
// was rendered at); a later page at another resolution is refused.
DeviceStatus startDevicePage(DeviceJob* job, const DevicePage& page);

// Hands on line `y` of the open page: `width` samples of 8 bits. Lines must
// come in order; a line beyond the page's height, or out of order, is
// refused. The bytes beyond the page width enter halftoning as 0.
DeviceStatus writeDeviceLine(DeviceJob* job, uint32_t y, const uint8_t* samples, uint32_t width);

// Ends the open page: its buffers are released. Lines of a last band that
// never completed are not sent, as with the filter.
DeviceStatus endDevicePage(DeviceJob* job);

// Ends the job: the last page's end (marked as the end of the copy), the
// closing commands, then the output is flushed. A job without pages writes
// nothing.
DeviceStatus endDeviceJob(DeviceJob* job);

// Releases what the job holds, whatever its state (for a job cut short).
void abandonDeviceJob(DeviceJob* job);

}  // namespace hbrapp
