// The setup stage of the output pass: the document's setup section with the
// job's features put into its feature blocks.
#ifndef ORBFILTER_SETUP_FEATURES_H
#define ORBFILTER_SETUP_FEATURES_H

#include "line_io.h"
#include "output_pass.h"

#include <cstddef>

// A collate or management block holds at most this much text; a longer one
// is not the device's and passes unchanged.
constexpr std::size_t kMaxCollectedBlockText = 65536;

// Entered with the line that begins "%%BeginSetup" in pass.current (not yet
// written). Rewrites the feature blocks the job's settings ask for, removes
// the blocks of extra sheets it does not use, and composes the page-device
// fragments of JobSettings for the sheet stages.
// Returns kEndLine once the "%%EndSetup" line (and the orientation line right
// after it) has been written, or, when sheets are due and the stage read on
// past an early "%%EndSetup", at the job's first page or trailer comment,
// which then waits unwritten in pass.pendingPageLine. The spool file is
// positioned right after the last line read and pass.current holds nothing
// still to be written. kEndOfInput when the spool file ends first.
StageOutcome runSetupStage(OutputPass& pass);

#endif
