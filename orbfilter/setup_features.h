// The setup stage of the output pass: the document's setup section with the
// job's features put into its feature blocks.
#ifndef ORBFILTER_SETUP_FEATURES_H
#define ORBFILTER_SETUP_FEATURES_H

#include "job_settings.h"
#include "line_io.h"

#include <cups/file.h>

// Entered with the line that begins "%%BeginSetup" in current (not yet
// written). Returns kEndLine once the "%%EndSetup" line (and what belongs
// right after it) has been written; the spool file is then positioned right
// after that line and current holds nothing that is still to be written.
// gammaBlock is the brightness/contrast block (see prolog.h).
StageOutcome runSetupStage(JobSettings& settings, const char* gammaBlock, const char* const argv[],
                           cups_file_t* spool, cups_file_t* output, Line& current);

#endif
