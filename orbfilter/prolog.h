// The PostScript the filter places around the document's prolog: the
// brightness/contrast block, and the pre-prolog, prolog and between stages of
// the output pass.
#ifndef ORBFILTER_PROLOG_H
#define ORBFILTER_PROLOG_H

#include "job_settings.h"
#include "line_io.h"
#include "output_pass.h"

#include <string>

// Sets gammaBlock for the job: empty for every setting that intake produces.
void buildGammaBlock(const JobSettings& settings, std::string& gammaBlock);

// Pre-prolog stage: entered with the "%%EndComments" line in pass.current
// (not yet written); returns kEndLine with a line that begins "%%BeginProlog"
// in pass.current, not written.
StageOutcome runPrePrologStage(OutputPass& pass);

// Prolog stage: entered with the "%%BeginProlog" line in pass.current;
// returns kEndLine with a line that begins "%%EndProlog" in pass.current, not
// written.
StageOutcome runPrologStage(OutputPass& pass);

// Between stage: entered with the "%%EndProlog" line in pass.current (any
// hook still due is written before it); returns kEndLine with a line that
// begins "%%BeginSetup" in pass.current, not written.
StageOutcome runBetweenStage(OutputPass& pass);

// The line that turns the watermark for a rotated page, written by the setup
// stage right after its "%%EndSetup" line: "/WMANGLE WMANGLE 90 sub def" when
// the watermark is on and orientationFlag is not 0, nothing otherwise.
// Returns false on a write error.
bool writeOrientationLine(OutputPass& pass);

#endif
