// Interleave sheets for jobs printed on transparencies: after every page a
// sheet of another medium, blank or with the same page printed again. The
// page stream scanner hands over the job's bytes as they pass and says when
// the marker the step waits for (the next page's comment, after the last
// page the trailer comment) has come; the step writes the sheet there.
#ifndef ORBFILTER_SHEETS_INTERLEAVE_SHEETS_H
#define ORBFILTER_SHEETS_INTERLEAVE_SHEETS_H

#include "job_settings.h"
#include "sheets/page_copy.h"
#include "sheets/page_window.h"
#include "sheets/sheet_marker.h"

#include <cups/file.h>

#include <cstdio>
#include <string>

enum class InterleaveMode {
    kOff,
    kBlankSheet,  // a blank sheet after every page
    kPageCopy,    // the page printed again on the interleave medium
};

// The message when interleaving is asked for together with covers or
// inserts: the sheets of the one would land between those of the other.
constexpr const char* kInterleaveOffMessage =
    "INFO: Transparency interleaving is off for this job: it does not combine with covers or "
    "page inserts\n";

// 2 prints the page again; any other positive code gives blank sheets; zero
// and negative codes are off.
InterleaveMode interleaveModeOf(int transparencyinterleavingCode);

// The job's mode: off for the whole job, with kInterleaveOffMessage on
// messages, when covers or page inserts are on as well.
InterleaveMode chooseInterleaveMode(const JobSettings& settings, std::FILE* messages);

struct InterleaveState {
    InterleaveMode mode = InterleaveMode::kOff;
    long pageCount = 0;
    long currentPage = 1;         // the page whose sheet comes next
    bool finished = false;        // the sheet after the last page is placed
    bool copying = false;         // page copy: the bytes that pass belong to the current page
    bool firstPageFound = false;  // page copy: page 1's comment has passed
    std::string sheet;            // blank sheet: the text placed after each page
    std::string copyOpening;      // page copy: the text before the copied page
    PageCopy copy;
};

// The text that closes a printed copy and brings back the job's medium.
constexpr const char* kInterleaveCopyClosing = "\nsetpagedevice\nrestore\n";

// Prepares the state for the job; blankSide is the PostScript of one blank side.
void startInterleave(InterleaveState& state, InterleaveMode mode, const JobSettings& settings,
                     const char* blankSide);

// Page copy: the current page's text begins with the bytes passed from now on
// (at page 1's comment, or at the start of the page stream when the first
// chunk holds none).
void beginPageCopy(InterleaveState& state);

// The marker the step waits for now, or none once the last sheet is placed.
SheetMarker interleaveMarker(const InterleaveState& state);

// Writes length bytes of the job that come before the awaited marker, and
// keeps them as part of the current page when copying. Returns false when
// they cannot be written or kept ("ERROR:" on standard error for the latter).
bool interleavePass(InterleaveState& state, const char* bytes, std::size_t length,
                    cups_file_t* output);

// At the awaited marker: writes the blank sheet or the page's copy and moves
// on to the next page. Returns false on a write error.
bool interleaveAtMarker(InterleaveState& state, cups_file_t* output);

// One pass of the page stream on the interleave path: writes the window's
// chunk with a sheet before every awaited marker that is actionable in it
// (one that begins right at the chunk's end included). Page 1's copy begins
// at its comment, wherever that comes before page 2's; without one it
// begins at the start of the page stream. Returns false when writing or
// keeping the copy failed.
bool runInterleavePass(InterleaveState& state, const PageWindow& window, bool firstPass,
                       cups_file_t* output);

#endif
