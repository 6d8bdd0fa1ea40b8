// The setup stage of the output pass: the document's setup section with the
// job's features put into its feature blocks.
#ifndef ORBFILTER_SETUP_FEATURES_H
#define ORBFILTER_SETUP_FEATURES_H

#include "line_io.h"
#include "output_pass.h"

// Entered with the line that begins "%%BeginSetup" in pass.current (not yet
// written). Returns kEndLine once the "%%EndSetup" line (and what belongs
// right after it) has been written; the spool file is then positioned right
// after the last line read and pass.current holds nothing still to be
// written (a page line read ahead waits in pass.pendingPageLine).
StageOutcome runSetupStage(OutputPass& pass);

#endif
