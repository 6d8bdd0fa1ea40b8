// The PostScript filter's job driver: argument checks, spooling, the option
// scan of the document, intake, the output pass as a fixed sequence of
// stages, and the clean-up of the job's temporary files on every exit path.
#ifndef ORBFILTER_FILTER_DRIVER_H
#define ORBFILTER_FILTER_DRIVER_H

#include "job_settings.h"
#include "line_io.h"
#include "output_pass.h"
#include "sheets/chunk_reader.h"

#include <cups/cups.h>

#include <cstddef>

constexpr const char* kVersionText = "Orbfilter for Linux Version is Phase3 PreAlpha1";

// Room for a temporary file's path, terminator included.
constexpr std::size_t kTempPathSize = 1024;

// An option name or choice taken from a "%%BeginFeature:" line holds at most
// this many characters.
constexpr std::size_t kFeatureWordMaxLength = 255;

// A "%%Pages:" count is read from this position, with at most this many digits.
constexpr std::size_t kPagesCountOffset = 9;
constexpr std::size_t kPagesCountMaxDigits = 5;

enum class ArgumentCheck {
    kRunJob,        // the six filter arguments
    kPrintVersion,  // "--version" alone
    kRefuse,        // any other count
};

ArgumentCheck checkArguments(int argc, const char* const argv[]);

// Option name and choice of a "%%BeginFeature:" line.
struct FeatureChoice {
    char name[kFeatureWordMaxLength + 1] = {};
    char choice[kFeatureWordMaxLength + 1] = {};
};

// Takes the two blank-separated words after the first "*" of the line.
// Returns false when there is no "*" or no choice word.
bool parseFeatureLine(const Line& line, FeatureChoice& feature);

// The page count of a "%%Pages:" line: the run of up to five digits at the
// tenth character; 0 when there is no digit there.
int parsePagesCount(const Line& line);

// First pass over the spool file (positioned at its start): after the exact
// line "%%BeginSetup\n" and up to the exact line "%%EOF\n", adds the choices
// of "%%BeginFeature:" lines to the option list unless it already has the
// option, and returns the count of the last "%%Pages:" line (0 without one).
int scanDocumentOptions(cups_file_t* spool, int& optionCount, cups_option_t*& options);

// The same scan over the bytes of a job as they are spooled, so the job is
// not read once more for it.
struct DocumentOptionScan {
    bool inSetup = false;   // the exact line "%%BeginSetup\n" has been read
    bool finished = false;  // the exact line "%%EOF\n" has been read
    int pageCount = 0;
    Line line;              // a line looked into
    BlockLineReader reader;
};

// Scans the next bytes of the job, then, once they have all come, the rest.
void scanOptionBytes(DocumentOptionScan& scan, const char* bytes, std::size_t length,
                     int& optionCount, cups_option_t*& options);
void finishOptionScan(DocumentOptionScan& scan, int& optionCount, cups_option_t*& options);

// The tail of the output pass, after a complete setup section: the page
// stream with its sheets when they are due (beginning with a page line the
// setup stage held back), then every remaining byte unchanged. A read error
// on the spool file is reported as such, never taken as the job's end.
StreamOutcome runTail(OutputPass& pass);

// Makes the clean-up signals (SIGTERM, how the scheduler cancels a job,
// SIGINT, SIGHUP, SIGQUIT and SIGXFSZ) remove the job's temporary files
// before the process ends, and makes a closed output a write error instead
// of a silent death.
void installCleanupHandlers();

// Runs one job: argv holds the six filter arguments, the document comes from
// input (read through its descriptor) and the device stream goes to output,
// which the job closes. Writes an "ERROR: " line on standard error and
// returns 1 when the job cannot be spooled, read or written (a read error on
// the input included); returns 0 otherwise. The spool file and the fetched
// PPD file lose their names as soon as they are open, and on every path.
int runJob(const char* const argv[], cups_file_t* input, cups_file_t* output);

#endif
