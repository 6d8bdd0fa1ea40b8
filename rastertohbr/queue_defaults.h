// The queue's own defaults for a raster job. CUPS passes a filter only the
// options the job set, never the default choices of the queue's PPD (which
// an administrator changes with ppddefault or lpadmin -o), so the filter
// reads them from the PPD itself, as CUPS raster drivers do.
#pragma once

#include <cups/cups.h>

namespace hbr {

// The option whose default is not taken from the PPD: CUPS renders the
// raster at the PPD's default resolution, and the filter reads that from
// the page header when the job names no resolution.
constexpr const char* kHeaderDecidedOption = "Resolution";

// Marks the PPD's defaults and then the job's options in the PPD at
// `ppdPath`, and adds to the option list, for every PPD option the job does
// not set (except kHeaderDecidedOption), the choice then marked: the queue's
// default, or what the job's other options imply (a "media" option marks a
// page size). Returns the new option count; without a readable PPD the list
// stays as it is.
int addQueueDefaults(const char* ppdPath, int optionCount, cups_option_t** options);

}  // namespace hbr
