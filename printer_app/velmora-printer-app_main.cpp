// velmora-printer-app: the host-based models as IPP Everywhere printers.
// Clients print PWG raster, Apple raster, JPEG or PNG to it with no driver of
// their own; each page is halftoned, banded and coded into the device's host
// raster command stream exactly as the rastertohbr filter does.
//
//   velmora-printer-app server -o server-port=8631 -o listen-hostname=localhost
//   velmora-printer-app drivers
//   velmora-printer-app add -d NAME -m velmora_hb2200 -v usb://...
//
// papplMainloop supplies the sub-commands and their options.
#include <pappl/pappl.h>

#include "app_system.h"
#include "printer_driver.h"

int main(int argc, char* argv[]) {
    int driverCount = 0;
    pappl_pr_driver_t* drivers = hbrapp::printerDrivers(&driverCount);
    return papplMainloop(argc, argv, hbrapp::kVersion, hbrapp::kFooterHtml, driverCount, drivers,
                         hbrapp::driverForDevice, hbrapp::fillDriverData, nullptr, nullptr,
                         hbrapp::createSystem, nullptr, nullptr);
}
