// Front and back covers on another medium. Before the first page the cover
// medium is selected (or a blank front cover is printed whole); the front
// cover is ended before the first body page, and the back cover medium is
// selected before the back cover's first page, or before the trailer when
// the back cover is blank. In two-sided jobs blank sides make every cover
// and the body begin on a fresh sheet.
#ifndef ORBFILTER_SHEETS_COVERS_H
#define ORBFILTER_SHEETS_COVERS_H

#include "output_pass.h"
#include "sheets/output_chunk.h"
#include "sheets/page_window.h"


// covermodeButtonState value that asks for both covers: a cover without a
// page bit is then blank.
constexpr int kBothCoversWanted = 2;

struct CoverState {
    bool frontPending = false;          // the front cover is still to be ended
    bool blankBackPending = false;      // a blank back cover goes before the trailer
    bool coverInsertedInChunk = false;  // a cover text went into the current chunk
    int bodyPageCount = 0;              // document pages not printed on a cover
    int frontPagesUsed = 0;             // document pages the front cover took (0 to 2)
    int frontCoverSides = 0;            // sides the front cover's text and pages fill
    // Document pages the back cover takes; insert sheets stop before them.
    int backCoverPages = 0;
};

// The cover set-up, once before the first chunk: decides which pages go on
// the covers, writes the front cover's start text (and, when every page
// belongs on the back cover, the back cover's) and rewrites covermodeCode.
// Returns false when the output reports an error.
bool startCovers(OutputPass& pass, CoverState& cover);

// Ends the front cover before the first body page when it is in the window.
void endFrontCover(OutputPass& pass, CoverState& cover, const PageWindow& window,
                   OutputChunk& output);

// Selects the back cover medium before the back cover's first page, or
// before the trailer for a blank back cover, when it is in the window.
// parityBase is the body page count at the last forced new sheet.
void startBackCover(OutputPass& pass, CoverState& cover, int parityBase, const PageWindow& window,
                    OutputChunk& output);

// Cover work is left for the page stream.
bool coversPending(const JobSettings& settings, const CoverState& cover);

#endif
