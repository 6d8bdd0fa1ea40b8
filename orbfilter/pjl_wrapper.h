// The PJL job around the PostScript document: the filter's own job header at
// the start of the output, and the header stage of the output pass.
#ifndef ORBFILTER_PJL_WRAPPER_H
#define ORBFILTER_PJL_WRAPPER_H

#include "job_settings.h"
#include "line_io.h"

#include <cups/cups.h>

// Writes the filter's PJL job header, the first bytes of the output: job
// name, comment, finish notice and colour adjustment lines. options is the
// job's option list (read for "CaColorSpace"), argv the filter arguments.
// Returns false when the output reports a write error.
bool writePjlJobHeader(const JobSettings& settings, int optionCount, cups_option_t* options,
                       const char* const argv[], cups_file_t* output);

// The header stage: reads the spool file from its first line and writes the
// document's header comments (with the job's PJL settings before the
// "%!PS-Adobe" line) until it reads a line that begins with "%%EndComments".
// That line is left in current, not written, and the result is kEndLine; at
// the end of the spool file the result is kEndOfInput. creatorSeen is set
// when a "%%Creator: " line was met.
StageOutcome runHeaderStage(const JobSettings& settings, const char* const argv[],
                            cups_file_t* spool, cups_file_t* output, Line& current,
                            bool& creatorSeen);

#endif
