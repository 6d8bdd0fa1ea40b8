/*
 * Runs one raster print job: it reads CUPS raster pages, checks each page header, converts every
 * line to toner bytes for the band stage, and writes the job, copy and page commands around the
 * pages. Progress and errors go out as CUPS filter status lines. readRasterInput is the read
 * callback behind the raster stream: it feeds every byte to a shadow parser and, once the shadow
 * finds a header that headerProblem rejects, ends the stream at that header's first byte, so the
 * reason can still be reported. Job options, the job's own plus the queue's PPD defaults, are read
 * once when the first page starts, while geometry and band buffers are set up and released page by
 * page.
 */
#include "raster_driver.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "halftone.h"
#include "page_setup.h"
#include "queue_defaults.h"

namespace hbr {

namespace {

// Option names read by readFirstPageOptions.
constexpr const char* kOptionBrightness = "CaBrightness";
constexpr const char* kOptionContrast = "CaContrast";
constexpr const char* kOptionTotalPages = "com.apple.print.PrintSettings.PMTotalBeginPages..n.";
constexpr const char* kOptionLayoutColumns = "com.apple.print.PrintSettings.PMLayoutColumns..n.";
constexpr const char* kOptionLayoutRows = "com.apple.print.PrintSettings.PMLayoutRows..n.";
constexpr const char* kOptionDuplexing = "com.apple.print.PrintSettings.PMDuplexing..n.";
// 300 dpi is chosen only by a "300dpi" option or, without the option, a raster rendered at exactly
// 300; anything else prints at 600.
constexpr int kDefaultResolution = 600;
constexpr int kLowResolution = 300;
// Tone settings beyond this magnitude all give the same table (every sample
// saturates), so clamping them is exact and keeps the arithmetic defined.
constexpr long kToneSettingLimit = 10000;

// Decimal value with strtol semantics (junk reads as 0), kept inside int.
long integerValue(const char* text) {
  // No text reads as 0, and strtol gives "12px" as 12 and "abc" as 0; a value beyond int, such as
  // "99999999999", is pinned to INT_MAX.
  if (text == nullptr) return 0;
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return value;
}

int clampedToneSetting(const char* text) {
  // Kept within ±kToneSettingLimit: "40" stays 40, "-20000" becomes −10000.
  long value = integerValue(text);
  if (value > kToneSettingLimit) value = kToneSettingLimit;
  if (value < -kToneSettingLimit) value = -kToneSettingLimit;
  return static_cast<int>(value);
}

// Only the exact word "On" counts; "on", "True" or a missing option are off.
bool isOn(const char* value) { return value != nullptr && std::strcmp(value, "On") == 0; }

// The page header's enumerated fields come straight from the input and may
// hold any 32-bit value, so they are read as plain numbers.
template <typename Field>
unsigned rawValue(const Field& field) {
  // Copying the bytes reads whatever number the header holds without treating it as one of the
  // enum's named values.
  static_assert(sizeof(Field) == sizeof(unsigned), "header fields are 32 bits");
  unsigned value;
  std::memcpy(&value, &field, sizeof value);
  return value;
}

// How raster samples become toner amounts (0 none, 255 full).
enum class SampleLayout { TonerBytes, LuminanceBytes, TonerBits, LuminanceBits };

SampleLayout sampleLayoutOf(const cups_page_header2_t& header) {
  // Only black-toner pages (K) hold toner amounts; the other accepted spaces, W and SW, hold
  // luminance. headerProblem has already limited bits per colour to 8 or 1.
  const bool toner = rawValue(header.cupsColorSpace) == CUPS_CSPACE_K;
  if (header.cupsBitsPerColor == 1) return toner ? SampleLayout::TonerBits : SampleLayout::LuminanceBits;
  return toner ? SampleLayout::TonerBytes : SampleLayout::LuminanceBytes;
}

// Turns one raster line of `width` pixels into toner bytes in `current`.
// The bytes beyond the width keep the 0 they were allocated with.
void convertLine(SampleLayout layout, const uint8_t* raw, uint32_t width, uint8_t* current) {
  // Byte samples are copied or inverted (luminance 255, white, gives toner 0). Bit samples are
  // read most significant bit first: pixel 9 is bit 6 of byte 1. A set bit gives 255 for toner and
  // 0 for luminance.
  switch (layout) {
    case SampleLayout::TonerBytes:
      std::memcpy(current, raw, width);
      return;
    case SampleLayout::LuminanceBytes:
      for (uint32_t x = 0; x < width; ++x) current[x] = static_cast<uint8_t>(255 - raw[x]);
      return;
    case SampleLayout::TonerBits:
    case SampleLayout::LuminanceBits: {
      const uint8_t setValue = layout == SampleLayout::TonerBits ? 255 : 0;
      for (uint32_t x = 0; x < width; ++x) {
        const bool set = (raw[x / 8] >> (7 - x % 8)) & 1;
        current[x] = set ? setValue : static_cast<uint8_t>(255 - setValue);
      }
      return;
    }
  }
}

void status(std::FILE* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void status(std::FILE* out, const char* format, ...) {
  // Without a stream the message is dropped; otherwise it is flushed at once so each status line
  // is seen as soon as it is written.
  if (out == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
  std::fflush(out);
}

// With no cancel flag the job is never cancelled; any non-zero value cancels it.
bool isCancelled(const RasterJobIo& io) { return io.cancelled != nullptr && *io.cancelled != 0; }

}  // namespace

ssize_t readRasterInput(void* context, unsigned char* buffer, size_t length) {
  RasterInput* input = static_cast<RasterInput*>(context);
  // Once a refused header is known, reads stop at its first byte: a read of 4096 bytes 100 bytes
  // before it gets at most 100, and a read at it gets 0, the end of the stream.
  if (input->endsAtRefusedHeader) {
    if (input->bytesRead >= input->refusedHeaderStart) return 0;
    length = std::min<uint64_t>(length, input->refusedHeaderStart - input->bytesRead);
  }
  ssize_t got;
  do {
    // Reads interrupted by a signal are retried.
    got = read(input->fd, buffer, length);
  } while (got < 0 && errno == EINTR);
  // Errors and end of file pass through uncounted and are not fed to the shadow.
  if (got <= 0) return got;
  if (!input->endsAtRefusedHeader) {
    shadowFeed(&input->shadow, buffer, static_cast<size_t>(got));
    // Each header the shadow has parsed since the previous call is checked once; the headers are
    // kept in a ring of kMaxShadowHeaders entries.
    for (; input->headersChecked < input->shadow.parsed; ++input->headersChecked) {
      const ShadowHeader& header =
          input->shadow.headers[input->headersChecked % kMaxShadowHeaders];
      if (!headerProblem(header).empty()) {
        input->endsAtRefusedHeader = true;
        input->refusedHeaderStart = header.start;
        // The read is cut back to the bytes before the refused header: with 1000 bytes read
        // before, 500 read now and the header starting at 1200, 200 bytes are returned.
        const uint64_t allowed =
            header.start > input->bytesRead ? header.start - input->bytesRead : 0;
        got = static_cast<ssize_t>(std::min<uint64_t>(static_cast<uint64_t>(got), allowed));
        break;
      }
    }
  }
  // bytesRead counts only the bytes handed to the raster reader, so it matches the stream position
  // the refused header is measured against.
  input->bytesRead += static_cast<uint64_t>(got);
  return got;
}

// Only a whole decimal string within kMinCopies..kMaxCopies is taken: "3" gives 3, while "3x", "",
// an overflowing number or no text give kMinCopies.
int copyCount(const char* text) {
  if (text == nullptr) return static_cast<int>(kMinCopies);
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  const bool wholeNumber = end != text && *end == '\0' && errno == 0;
  if (!wholeNumber || value < kMinCopies || value > kMaxCopies) return static_cast<int>(kMinCopies);
  return static_cast<int>(value);
}

int knownDuplexMode(long long mode) {
  // Any mode outside the known range falls back to simplex.
  return mode >= kDuplexSimplex && mode <= kDuplexShortEdge ? static_cast<int>(mode)
                                                            : kDuplexSimplex;
}

// Pages per copy is the page count over the layout cells, rounded up: 10 pages at 2 × 2 give
// ceil(2.5) = 3. readFirstPageOptions keeps the cell count at 1 or more.
int pagesPerCopy(const RasterJobState& state) {
  return static_cast<int>(std::ceil(static_cast<float>(state.totalPages) /
                                    static_cast<float>(state.layoutProduct)));
}

bool atCopyBoundary(const RasterJobState& state) {
  // Without a page count the only copy boundary is the last page; with one, every multiple of the
  // pages per copy is a boundary, pages 3, 6, 9 for 3 per copy.
  if (!state.totalPagesGiven) return state.lastPage;
  const int perCopy = pagesPerCopy(state);
  return perCopy > 0 && state.pageNumber % perCopy == 0;
}

void readFirstPageOptions(const char* rawOptions, int optionCount, cups_option_t* options,
                          unsigned rasterResolution, RasterJobState* state) {
  const char* value = cupsGetOption(kOptionBrightness, optionCount, options);
  // Brightness enters the tone table with its sign turned: CaBrightness 40 gives −40.
  state->toneBrightness = value ? -clampedToneSetting(value) : 0;
  value = cupsGetOption(kOptionContrast, optionCount, options);
  state->toneContrast = value ? clampedToneSetting(value) : 0;

  // A page count of 0 (or less) cannot mark copy boundaries: as if absent.
  value = cupsGetOption(kOptionTotalPages, optionCount, options);
  const long total = integerValue(value);
  // "0" or "-2" count as no page count, leaving totalPages at 1.
  state->totalPagesGiven = value != nullptr && total > 0;
  state->totalPages = state->totalPagesGiven ? static_cast<int>(total) : 1;

  // Only the word is looked for, whatever value follows it.
  if (rawOptions != nullptr &&
      (std::strstr(rawOptions, " collate") != nullptr || std::strstr(rawOptions, " Collate") != nullptr)) {
    // With collate the copy count passed to writeCopies becomes 1, whatever the copies argument
    // said.
    state->collate = true;
    state->copies = 1;
  }

  value = cupsGetOption(kOptionLayoutColumns, optionCount, options);
  state->layoutColumns = value ? static_cast<int>(integerValue(value)) : 1;
  value = cupsGetOption(kOptionLayoutRows, optionCount, options);
  state->layoutRows = value ? static_cast<int>(integerValue(value)) : 1;
  // The product is taken in 64 bits, since each factor may be as large as an int; 0 columns or −1
  // rows reset the layout to one cell.
  state->layoutProduct = static_cast<long long>(state->layoutColumns) * state->layoutRows;
  if (state->layoutProduct <= 0) {
    // A layout without cells counts as the default single cell.
    state->layoutColumns = 1;
    state->layoutRows = 1;
    state->layoutProduct = 1;
  }

  value = cupsGetOption(kOptionDuplexing, optionCount, options);
  // The option counts one above the duplex modes: value v selects mode v − 1, and values outside
  // the known modes select simplex. On the first page this replaces the mode just taken from the
  // page header; later pages take theirs from their own headers.
  if (value != nullptr) state->duplexMode = knownDuplexMode(integerValue(value) - 1LL);
  state->feeding = isOn(cupsGetOption("Feeding", optionCount, options));
  state->engineSpeed = isOn(cupsGetOption("EngineSpeed", optionCount, options));
  value = cupsGetOption("Resolution", optionCount, options);
  if (value != nullptr) {
    // Any value other than "300dpi" gives 600. Without the option, which addQueueDefaults leaves
    // out, the raster's own horizontal resolution decides.
    state->resolution = std::strcmp(value, "300dpi") == 0 ? kLowResolution : kDefaultResolution;
  } else {
    state->resolution = rasterResolution == kLowResolution ? kLowResolution : kDefaultResolution;
  }
}

std::string headerProblem(const ShadowHeader& header) {
  char text[kProblemTextSize];
  const unsigned colorSpace = header.cupsColorSpace;
  // The checks run in a fixed order and the first that fails gives the reason; an empty string
  // means the page can be printed.
  if (colorSpace != CUPS_CSPACE_K && colorSpace != CUPS_CSPACE_W && colorSpace != CUPS_CSPACE_SW) {
    std::snprintf(text, sizeof text,
                  "its colour space %u is not greyscale (only black toner and grey pages are "
                  "printed)",
                  colorSpace);
  } else if (header.cupsBitsPerColor != 8 && header.cupsBitsPerColor != 1) {
    // Only 8-bit and 1-bit samples are accepted; these are the two cases sampleLayoutOf
    // distinguishes.
    std::snprintf(text, sizeof text, "its samples have %u bits, neither 8 nor 1",
                  header.cupsBitsPerColor);
  } else if (header.cupsBitsPerPixel != header.cupsBitsPerColor) {
    std::snprintf(text, sizeof text,
                  "its pixels have %u bits for samples of %u (more than one colour channel)",
                  header.cupsBitsPerPixel, header.cupsBitsPerColor);
  } else if (header.cupsColorOrder != CUPS_ORDER_CHUNKED) {
    std::snprintf(text, sizeof text, "its colour order %u is not chunky", header.cupsColorOrder);
  } else if (header.cupsWidth == 0) {
    std::snprintf(text, sizeof text, "its width is 0");
  } else if (header.cupsWidth > kMaxPageWidth) {
    std::snprintf(text, sizeof text,
                  "its width of %u pixels is beyond the widest medium the device takes (%u)",
                  header.cupsWidth, kMaxPageWidth);
  } else if (header.cupsHeight == 0) {
    std::snprintf(text, sizeof text, "its height is 0");
  } else if (header.cupsHeight > kMaxPageHeight) {
    std::snprintf(text, sizeof text,
                  "its height of %u lines is beyond the longest medium the device takes (%u)",
                  header.cupsHeight, kMaxPageHeight);
  } else if (header.cupsBytesPerLine !=
             (static_cast<uint64_t>(header.cupsWidth) * header.cupsBitsPerPixel + 7) / 8) {
    std::snprintf(text, sizeof text, "its %u bytes per line do not match its width of %u pixels",
                  header.cupsBytesPerLine, header.cupsWidth);
  } else {
    return std::string();
  }
  return text;
}

std::string pageHeaderProblem(const cups_page_header2_t& header) {
  // Copying into a ShadowHeader puts headers read by libcups and headers seen by the shadow
  // through the same checks; the enums are copied as raw numbers.
  ShadowHeader fields;
  fields.cupsWidth = header.cupsWidth;
  fields.cupsHeight = header.cupsHeight;
  fields.cupsBytesPerLine = header.cupsBytesPerLine;
  fields.cupsBitsPerColor = header.cupsBitsPerColor;
  fields.cupsBitsPerPixel = header.cupsBitsPerPixel;
  fields.cupsColorOrder = rawValue(header.cupsColorOrder);
  fields.cupsColorSpace = rawValue(header.cupsColorSpace);
  return headerProblem(fields);
}

namespace {

// Why libcupsimage refused the header it was reading: what the shadow saw
// of it, or `otherwise` when the shadow did not follow the stream that far.
std::string refusedHeaderProblem(const RasterJobIo& io, const char* otherwise) {
  // With no refused header from the shadow, or one it saw but found nothing wrong with,
  // `otherwise` is returned.
  const ShadowHeader* refused =
      io.input != nullptr ? shadowRefusedHeader(io.input->shadow) : nullptr;
  if (refused != nullptr) {
    std::string problem = headerProblem(*refused);
    if (!problem.empty()) return problem;
  }
  return otherwise;
}

void takeHeader(const RasterJobIo& io, const cups_page_header2_t& header) {
  // The shadow is told of every header the raster reader accepted; without a shadowed input
  // nothing is recorded.
  if (io.input != nullptr) shadowTakeHeader(&io.input->shadow, header);
}

}  // namespace

int runRasterJob(const char* user, const char* title, const char* copiesArgument,
                 const char* rawOptions, RasterJobIo& io) {
  CommandOutput& out = *io.out;
  RasterJobState state;
  state.jobUser = user ? user : "";
  state.jobTitle = title ? title : "";
  // The copies argument is taken as given here; readFirstPageOptions may still set it to 1 for
  // collated jobs.
  state.copies = copyCount(copiesArgument);

  cups_option_t* options = nullptr;
  // The job's options are parsed first, then the queue's defaults are added for the PPD options
  // the job leaves unset; the list is freed on every return below.
  const int optionCount = addQueueDefaults(
      io.ppdPath, cupsParseOptions(rawOptions ? rawOptions : "", 0, &options), &options);

  cups_page_header2_t header;
  std::memset(&header, 0, sizeof header);
  // No first header at all: the shadow's reason is reported if it refused one, otherwise the
  // stream holds no pages.
  if (!cupsRasterReadHeader2(io.raster, &header)) {
    const std::string problem = refusedHeaderProblem(io, "");
    if (problem.empty()) {
      status(io.status, "ERROR: No pages found!\n");
    } else {
      status(io.status, "ERROR: Page 1 cannot be printed: %s.\n", problem.c_str());
    }
    cupsFreeOptions(optionCount, options);
    return kExitFailed;
  }
  // The shadow takes the header before the check, whether or not the check then accepts it.
  takeHeader(io, header);
  const std::string firstPageProblem = pageHeaderProblem(header);
  if (!firstPageProblem.empty()) {
    status(io.status, "ERROR: Page 1 cannot be printed: %s.\n", firstPageProblem.c_str());
    cupsFreeOptions(optionCount, options);
    return kExitFailed;
  }

  // Replaced by the job's own table once the first page's options are read.
  ToneTable tone = buildToneTable(0, 0);
  // The outcome flags are reported after the loop in a fixed order: write failure, then lack of
  // memory, cancellation, a cut-short page, and a refused next page.
  bool writeFailed = false;
  bool cutShort = false;
  bool cancelled = false;
  bool noMemory = false;
  std::string nextPageProblem;
  bool firstPage = true;
  PageGeometry geometry;
  BandBuffers buffers;

  for (;;) {
    // A job cancelled between pages starts no further page.
    if (!firstPage && isCancelled(io)) {
      cancelled = true;
      break;
    }
    const unsigned duplex = rawValue(header.Duplex);
    // A Duplex of 0 means simplex; otherwise Duplex plus Tumble selects the mode (1 + 1 = 2), and
    // any other sum falls back to simplex.
    state.duplexMode =
        duplex != 0 ? knownDuplexMode(static_cast<long long>(duplex) + rawValue(header.Tumble))
                    : kDuplexSimplex;
    // pageNumber counts every page read, dropped ones included, while sentPages counts only the
    // pages sent.
    ++state.pageNumber;

    // The job-level commands are written once, in this order. The first page's options must be
    // read before the title, copies, print setup and graphics setup are written, because those
    // writes use the copies, collate, duplex, feeding, speed and resolution they set.
    if (firstPage) {
      firstPage = false;
      // Rewinding puts a file output back at its start; the result is ignored because it fails on
      // pipes.
      if (io.outputFile != nullptr) std::fseek(io.outputFile, 0, SEEK_SET);  // fails on pipes
      writeJobHeader(out, state.jobUser.c_str());
      readFirstPageOptions(rawOptions, optionCount, options, header.HWResolution[0], &state);
      writeDocumentTitle(out, state.jobTitle.c_str());
      writeCopies(out, state.copies, state.collate);
      writePrintSetup(out, header.MediaPosition, state.duplexMode, state.feeding, state.engineSpeed);
      writeGraphicsSetup(out, state.resolution);
      tone = buildToneTable(state.toneContrast, state.toneBrightness);
      // One check covers all of the job-level writes.
      if (out.failed) {
        writeFailed = true;
        break;
      }
    }

    const char* pageSize = cupsGetOption("PageSize", optionCount, options);
    // PageSize wins over media; with neither set the name is null, which gives media code 0.
    state.mediaName = pageSize != nullptr ? pageSize : cupsGetOption("media", optionCount, options);
    PageHeaderValues values;
    values.cupsWidth = header.cupsWidth;
    values.cupsHeight = header.cupsHeight;
    // A missing orientation reads as 0, which gives class 0 and rotation 0.
    values.orientation =
        static_cast<int>(integerValue(cupsGetOption("orientation-requested", optionCount, options)));
    values.pageSize[0] = header.PageSize[0];
    values.pageSize[1] = header.PageSize[1];
    values.cupsMediaType = header.cupsMediaType;

    // A dropped page writes no setup and no page end, but its lines are still read, so the stream
    // stays at page boundaries.
    const bool dropped = state.dropNextPage;
    const PageStatus setup = setupPage(values, state.mediaName, dropped, out, &geometry, &buffers);
    if (setup == PageStatus::WriteFailed) {
      writeFailed = true;
      break;
    }
    if (setup != PageStatus::Ok) {
      // The header was checked, so only memory can be short here. The page
      // has not been started; the job is closed below.
      noMemory = true;
      break;
    }
    // The message numbers pages by those sent, so dropped pages leave no gaps.
    if (!dropped) status(io.status, "INFO: Printing page %d\n", state.sentPages + 1);

    // The layout is fixed for the page, since every line shares its header.
    const SampleLayout layout = sampleLayoutOf(header);
    for (uint32_t line = 0; line < header.cupsHeight; ++line) {
      if (isCancelled(io)) {
        cancelled = true;
        break;
      }
      // A short or failed read of a line ends the job after this page as cut short.
      if (cupsRasterReadPixels(io.raster, buffers.readLine.get(), header.cupsBytesPerLine) == 0) {
        cutShort = true;
        break;
      }
      if (dropped) continue;
      convertLine(layout, buffers.readLine.get(), header.cupsWidth, buffers.currentLine.get());
      if (bandStage(line, geometry, tone, &buffers, out) != PageStatus::Ok) {
        writeFailed = true;
        break;
      }
    }
    if (writeFailed) break;

    // A cancel noticed only after the last line still makes this the last page.
    if (cutShort || cancelled || isCancelled(io)) {
      cancelled = cancelled || isCancelled(io);
      state.lastPage = true;
    } else {
      cups_page_header2_t next;
      std::memset(&next, 0, sizeof next);
      // The byte count taken before reading tells a clean end of stream from data after the page
      // that is not a header.
      const uint64_t readBefore = io.input != nullptr ? io.input->bytesRead : 0;
      if (!cupsRasterReadHeader2(io.raster, &next)) {
        state.lastPage = true;
        // Bytes after the page that do not make a page header: a damaged
        // stream, not its end.
        if (io.input != nullptr &&
            (io.input->bytesRead != readBefore || shadowSawMore(io.input->shadow))) {
          nextPageProblem = refusedHeaderProblem(
              io, "the data after the previous page is not a valid page header");
        }
      } else if (takeHeader(io, next), !(nextPageProblem = pageHeaderProblem(next)).empty()) {
        // This page becomes the last one so that the device stream ends
        // properly; the job then fails.
        state.lastPage = true;
      } else {
        // The header moves on only when the next page is accepted.
        header = next;
      }
    }

    // Page end.
    const bool boundary = atCopyBoundary(state);
    if (!dropped) {
      writePageEnd(out, state.lastPage || (state.totalPagesGiven && boundary));
      ++state.sentPages;
      status(io.status, "PAGE: %d %d\n", state.sentPages, state.copies);
    }
    // Buffers are freed after every page, dropped ones included; setupPage allocates them again
    // for the next.
    releaseBandBuffers(&buffers);
    if (out.failed) {
      writeFailed = true;
      break;
    }

    // Copy and duplex bookkeeping.
    if (boundary) {
      if (dropped) {
        // A dropped last page still closes the copy, unless it is the job's only page.
        if (state.lastPage && state.pageNumber != 1) writeCopyEnd(out);
        state.dropNextPage = false;
      } else {
        if (state.lastPage) writeCopyEnd(out);
        if (state.duplexMode != 0 && state.pageNumber != 1 && pagesPerCopy(state) % 2 == 1) {
          --state.pageNumber;
          state.dropNextPage = true;
        }
      }
    }
    // The loop ends only here or at a break.
    if (state.lastPage) break;
  }
  // This release covers the breaks that leave the loop before the per-page release.
  releaseBandBuffers(&buffers);
  cupsFreeOptions(optionCount, options);

  if (!writeFailed) {
    // The job end is written unless a write has already failed, and a failing flush counts as a
    // write failure.
    writeJobEnd(out);
    if (!out.failed && out.flush != nullptr && !out.flush(out.context)) out.failed = true;
    writeFailed = out.failed;
  }
  // A write failure is reported over any other outcome.
  if (writeFailed) {
    status(io.status, "ERROR: Unable to send print data to the printer.\n");
    return kExitFailed;
  }
  if (noMemory) {
    status(io.status, "ERROR: Not enough memory for page %d.\n", state.sentPages + 1);
    return kExitFailed;
  }
  if (cancelled) {
    status(io.status, "INFO: Job cancelled after %d pages.\n", state.sentPages);
    // A cancelled job still ends with the success code.
    return kExitOk;
  }
  if (cutShort) {
    // The page cut short already counts as sent, its page end having been written, so sentPages is
    // its number.
    status(io.status, "ERROR: The raster data ends inside page %d.\n", state.sentPages);
    return kExitFailed;
  }
  if (!nextPageProblem.empty()) {
    // sentPages + 1 is the number of the refused page.
    status(io.status, "ERROR: Page %d cannot be printed: %s.\n", state.sentPages + 1,
           nextPageProblem.c_str());
    return kExitFailed;
  }
  status(io.status, "INFO: Ready to print.\n");
  return kExitOk;
}

}  // namespace hbr
