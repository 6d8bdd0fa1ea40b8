// The rastertohbr job: reads CUPS raster pages and writes the host raster
// command stream of the host-based models, page by page, with the job's
// copies, collation and duplex bookkeeping.
#pragma once

#include <cups/cups.h>
#include <cups/raster.h>

#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "command_stream.h"
#include "raster_shadow.h"

namespace hbr {

// Exit statuses of the filter.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

struct RasterJobState {
  int copies = 1;
  bool collate = false;
  int duplexMode = 0;  // 0 simplex, 1 long edge, 2 short edge
  int toneBrightness = 0;
  int toneContrast = 0;
  int totalPages = 1;
  bool totalPagesGiven = false;
  int layoutColumns = 1;
  int layoutRows = 1;
  long long layoutProduct = 1;  // taken once, at the first page
  int resolution = 600;
  bool feeding = false;
  bool engineSpeed = false;
  int pageNumber = 0;
  bool dropNextPage = false;
  bool lastPage = false;
  const char* mediaName = nullptr;
  std::string jobUser;
  std::string jobTitle;
  int sentPages = 0;  // pages written to the device, for page accounting
};

// Copy counts the device takes; anything else (or a count that is not a
// number) prints one copy, so that a count never wraps in the 16-bit field.
constexpr long kMinCopies = 1;
constexpr long kMaxCopies = 9999;

// Duplex modes the device knows; any other value prints one-sided.
constexpr int kDuplexSimplex = 0;
constexpr int kDuplexShortEdge = 2;

// The copy count of the copies argument: a decimal number from kMinCopies to
// kMaxCopies, else kMinCopies.
int copyCount(const char* text);

// `mode` when it is a known duplex mode, else kDuplexSimplex.
int knownDuplexMode(long long mode);

// Pages of one copy: ceil(totalPages / layout product) in single precision.
int pagesPerCopy(const RasterJobState& state);

// True when the page just taken ends a copy.
bool atCopyBoundary(const RasterJobState& state);

// Reads the options that count from the first page on (tone, copy
// boundaries, layout, collation, duplex override, Feeding, EngineSpeed,
// Resolution) into `state`. `rawOptions` is the unparsed option argument,
// searched for the collate word. Without a Resolution option the resolution
// is the one the raster was rendered at (`rasterResolution`, the first
// header's HWResolution): CUPS renders at the PPD's default resolution but
// passes that default to no filter.
void readFirstPageOptions(const char* rawOptions, int optionCount, cups_option_t* options,
                          unsigned rasterResolution, RasterJobState* state);

// The raster input as libcupsimage reads it (cupsRasterOpenIO with
// readRasterInput). Counting the bytes tells a clean end of the stream (no
// byte after the last page) from data that is not a page header.
struct RasterInput {
  int fd = 0;
  uint64_t bytesRead = 0;
  // What the bytes read so far hold, to name what is wrong with a page
  // header that libcupsimage refuses.
  RasterShadow shadow;
  // Headers of the shadow checked so far. The first one the filter cannot
  // print ends the input for libcupsimage at its first byte, so that
  // libcupsimage never acts on it (its line buffers follow the header's
  // bytes per line, up to gigabytes).
  size_t headersChecked = 0;
  bool endsAtRefusedHeader = false;
  uint64_t refusedHeaderStart = 0;
};

ssize_t readRasterInput(void* input, unsigned char* buffer, size_t length);

// The job's inputs and outputs.
struct RasterJobIo {
  cups_raster_t* raster = nullptr;  // open for reading
  RasterInput* input = nullptr;  // where `raster` reads from, or null
  CommandOutput* out = nullptr;     // the device stream
  std::FILE* outputFile = nullptr;  // rewound at the first page when not null
  std::FILE* status = nullptr;      // CUPS status lines
  // Set by the SIGTERM handler: the job has been cancelled.
  const volatile std::sig_atomic_t* cancelled = nullptr;
  // The queue's PPD (the PPD environment variable CUPS sets), whose default
  // choices count where the job sets no option; null for none.
  const char* ppdPath = nullptr;
};

// Runs the whole job after the arguments have been checked: every page, then
// the closing commands. Returns the exit status. On a refused first page or
// an empty raster stream nothing is written to the output.
int runRasterJob(const char* user, const char* title, const char* copiesArgument,
                 const char* rawOptions, RasterJobIo& io);

// Room for the text of a header problem.
constexpr size_t kProblemTextSize = 160;

// Why a page header cannot be printed, naming the field and its value, or
// an empty text when it can.
std::string headerProblem(const ShadowHeader& header);
std::string pageHeaderProblem(const cups_page_header2_t& header);

}  // namespace hbr
