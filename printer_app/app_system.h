// The printer application's system: created from the server's options
// (port, listening address, spool folder, log file and level, state file)
// with the drivers of the host-based models, a footer for the web pages and
// the saved state of earlier runs.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace hbrapp {

constexpr const char* kProgramName = "velmora-printer-app";
constexpr const char* kVersion = "1.0.0";
// Shown at the foot of every web page. PAPPL 1.3.1 cannot show a page when
// the footer is missing.
constexpr const char* kFooterHtml = "Velmora host-based printers";

// Why the server cannot use `path` as its log file, or an empty text when it
// can: the file must be writable (created when missing) and its folder too,
// since PAPPL renames the file aside when the log grows large. "-" (standard
// error) and "syslog" are always usable.
std::string logFileProblem(const char* path);

// Where state and spool files go when no option says otherwise, for the
// user running the server.
std::string defaultStateFile();
std::string defaultSpoolDirectory();

// papplMainloop's system callback; nullptr (after a message on standard
// error) when the options cannot make a working server.
pappl_system_t* createSystem(int optionCount, cups_option_t* options, void* context);

}  // namespace hbrapp
