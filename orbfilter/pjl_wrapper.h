// The PJL job around the PostScript document: the filter's own job header at
// the start of the output, and the header stage of the output pass.
#ifndef ORBFILTER_PJL_WRAPPER_H
#define ORBFILTER_PJL_WRAPPER_H

#include "job_settings.h"
#include "line_io.h"
#include "output_pass.h"

#include <cups/cups.h>

#include <cstddef>
#include <string>

// The Universal Exit Language sequence that opens a PJL job.
inline constexpr char kPjlUel[] = "\x1b%-12345X";
// Each configuration value written into a PJL line is composed in a buffer of
// this size first, so at most 1023 of its characters reach the device.
inline constexpr std::size_t kPjlValueBufferSize = 1024;
// What a double quote in the user name becomes inside the quoted PJL value.
inline constexpr char kPjlQuoteStandIn = '\'';
// Colour adjustments of this magnitude or less are not sent.
inline constexpr double kColourAdjustmentThreshold = 0.005;

// The job name and the user name come from the network. A line end, escape or
// other control character in them would end the PJL line or DSC comment they
// are written into and start one of the sender's choosing on the device, so
// every control character (below 0x20, and 0x7F) is written as a blank.
std::string blankControlCharacters(const std::string& text);

// Writes the filter's PJL job header, the first bytes of the output: job
// name, comment, finish notice and colour adjustment lines. options is the
// job's option list (read for "CaColorSpace"), config the user's file.
// Returns false when the output reports a write error.
bool writePjlJobHeader(const JobSettings& settings, int optionCount, cups_option_t* options,
                       const UserConfig& config, cups_file_t* output);

// Writes the job's PJL settings, ending with "@PJL ENTER LANGUAGE=POSTSCRIPT":
// job and user name, and for local users the user box and the device login
// from their configuration file. A login value that does not decode is left
// out. Returns false when the output reports a write error.
bool writePjlJobSettings(const JobSettings& settings, const UserConfig& config,
                         cups_file_t* output);

// The header stage: reads the spool file from its first line and writes the
// document's header comments (with the job's PJL settings before the
// "%!PS-Adobe" line) until it reads a line that begins with "%%EndComments".
// That line is left in pass.current, not written, and the result is kEndLine;
// at the end of the spool file the result is kEndOfInput. pass.creatorSeen is
// set when a "%%Creator: " line was met.
StageOutcome runHeaderStage(OutputPass& pass);

#endif
