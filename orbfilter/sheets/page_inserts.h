// Insert sheets at listed pages: a sheet of another medium before a page
// (blank), or the page itself printed on the insert medium (alone, after a
// blank side, or with the page after it on the sheet's back). The page stream
// scanner asks where the step waits next and, once that marker is found,
// which text goes right before it.
#ifndef ORBFILTER_SHEETS_PAGE_INSERTS_H
#define ORBFILTER_SHEETS_PAGE_INSERTS_H

#include "job_settings.h"
#include "sheets/covers.h"
#include "sheets/output_chunk.h"
#include "sheets/page_window.h"
#include "sheets/sheet_marker.h"

#include <string>

// The print dialog takes at most this many insert pages.
constexpr int kMaxInsertPages = 10;

// Largest page number a list may name: the largest page ordinal.
constexpr long kMaxInsertPage = 2147483647;

// A job's inserts take at most an opening and a closing per listed page.
constexpr int kMaxInsertActionsPerPass = 2 * kMaxInsertPages + 2;

// The form CUPS gives a value typed into a custom PPD option.
constexpr const char* kCustomValuePrefix = "Custom.";

// The listed pages in ascending order, each once.
struct InsertPageList {
    long pages[kMaxInsertPages] = {};
    int count = 0;
};

// Reads the comma-separated list of the print dialog (or CUPS's
// "Custom.2,4"): a field counts when, after blanks, it begins with a decimal
// number from 1 to kMaxInsertPage (what follows the digits is ignored); other
// fields are skipped. The first kMaxInsertPages numbers are kept, sorted, and
// each kept once.
InsertPageList parseInsertPages(const char* value);

// The four ways of inserting a sheet (pageinsertCode).
enum class InsertMode {
    kNone = -1,
    kBlankSheet = 0,         // a blank sheet before the listed page
    kPageOnSheet = 1,        // the listed page printed on the insert medium
    kBlankSideThenPage = 2,  // a blank insert side, then the page on the insert medium
    kBothSides = 3,          // the page and, where possible, the next on one insert sheet
};

// The job's constant part of the insert step.
struct InsertJob {
    InsertMode mode = InsertMode::kNone;
    bool twoSided = false;
    long pageCount = 0;
    std::string blankSide;  // the PostScript of one blank side
    std::string media;      // pimediaStr as the setup stage composed it
    std::string gammaBlock;
    // The media text of the modes that print on the insert medium: media, a
    // line feed, the gamma block and a line feed, composed once.
    std::string printingMedia;
};

// The insert step's progress through the list.
struct InsertState {
    InsertPageList list;
    bool insertOpen = false;     // the insert medium is selected; a closing is due
    bool reopenPending = false;  // both-sides mode: the next opening first closes a sheet
    int insertIndex = 0;         // the listed page being handled
    long nextInsertPage = -1;    // page the step waits for; -1 once the list is done
    int backCoverPages = 0;      // pages printed on the back cover (set by the covers)
    long insertBodyIndex = 0;    // body index of the page at the last opening
};

// The insert mode of the job; anything outside 0 to 3 is none.
InsertMode insertModeOf(int pageinsertCode);

// The job's insert constants: blankSide is the PostScript of one blank side.
InsertJob makeInsertJob(const JobSettings& settings, const std::string& gammaBlock,
                        const char* blankSide);

// The state at the start of the page stream: the list parsed, the first
// listed page awaited.
InsertState startInserts(const JobSettings& settings);

// The marker the step waits for now, or none. Listed pages printed on the
// front cover (the first frontCoverPages pages) are passed over; no sheet is
// opened at a back-cover page.
SheetMarker insertMarker(const InsertJob& job, InsertState& state, long frontCoverPages);

// Acts at the marker insertMarker named (found in the page stream): returns
// the text that goes right before it and moves on. parityBase is the body
// index before which a new sheet was last forced (shared with the covers);
// frontPagesUsed is the number of pages the front cover took.
std::string insertAtMarker(const InsertJob& job, InsertState& state, int& parityBase,
                           long frontPagesUsed);

// The pages the front cover prints, once the covers are set up: the front
// cover's page bits while it is still to be ended; every page when the
// start text took the whole (one- or two-page) document; else none.
// codeAsked is covermodeCode as it was before the set-up.
long frontCoverPagesOf(int codeAsked, const JobSettings& settings, const CoverState& cover);

// The insert step of one pass: every sheet whose marker is actionable in
// the window goes into output, in page order; at a marker shared with the
// covers it comes after the front cover's end and before the back cover.
void placeInsertSheets(const InsertJob& job, InsertState& state, const CoverState& cover,
                       long frontCoverPages, int& parityBase, const PageWindow& window,
                       OutputChunk& output);

#endif
