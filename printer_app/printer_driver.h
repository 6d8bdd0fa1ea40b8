// The PAPPL driver of the host-based models: what a printer of a model
// offers (driver data and vendor attributes), and the raster callbacks that
// feed each page's 8-bit lines into the device job, which writes the same
// command stream as the rastertohbr filter.
#pragma once

#include <pappl/pappl.h>

#include "device_job.h"

namespace hbrapp {

// The native format of the device: a ready-made host raster command stream,
// printed as it is. PAPPL needs a format of its own for every driver.
constexpr const char* kDeviceFormat = "application/vnd.velmora-hbr";

// PAPPL's list of drivers, one per model; the array lives for the program.
pappl_pr_driver_t* printerDrivers(int* count);

// PAPPL driver callback: fills the driver data and the vendor attributes of
// the model `driverName`. False for an unknown driver.
bool fillDriverData(pappl_system_t* system, const char* driverName, const char* deviceUri,
                    const char* deviceId, pappl_pr_driver_data_t* data, ipp_t** attributes,
                    void* context);

// PAPPL printer-creation callback: the printer's supplies.
void printerCreated(pappl_printer_t* printer, void* context);

// PAPPL automatic-setup callback: the driver of a device ID, or nullptr.
const char* driverForDevice(const char* deviceInfo, const char* deviceUri, const char* deviceId,
                            void* context);

// True when a job of `format` reaches the driver once and the device makes
// the copies (streamed raster); PAPPL prints every copy of an image itself.
bool copiesMadeByDevice(const char* format);

// The device job's settings from PAPPL's print options, the job's user name
// and the job's name. The device is asked for copies only when it makes them.
DeviceJobSettings deviceJobSettings(const pappl_pr_options_t& options, const char* user,
                                    const char* title, bool deviceMakesCopies);

// A page's description from the raster header and the job's media. False
// (with a reason) for raster the device cannot take: anything but one 8-bit
// grey or black channel.
bool devicePage(const pappl_pr_options_t& options, DevicePage* page, const char** problem);

}  // namespace hbrapp
