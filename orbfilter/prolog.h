// The PostScript the filter places around the document's prolog: the
// brightness/contrast block, and the pre-prolog, prolog and between stages of
// the output pass.
#ifndef ORBFILTER_PROLOG_H
#define ORBFILTER_PROLOG_H

#include "job_settings.h"
#include "line_io.h"
#include "output_pass.h"

#include <cstddef>
#include <string>

// Rule 1 of the prolog: the line is a whole one-line definition of the page
// end "/ep": the name, blanks or tabs, then a procedure whose braces close on
// the line (braces in strings and comments do not count). Other names that
// begin so, and definitions spread over several lines, are not.
bool isPageEndDefinition(const char* bytes, std::size_t length);

// Sets gammaBlock for the job: empty for every setting that intake produces.
void buildGammaBlock(const JobSettings& settings, std::string& gammaBlock);

// Pre-prolog stage: entered with the "%%EndComments" line in pass.current
// (not yet written); returns kEndLine with a line that begins "%%BeginProlog"
// in pass.current, not written. The first "/Pages " line sets the job's page
// count when its number is 1 to 99999. Before "%%BeginProlog" go the watermark
// dictionary and procedures (watermark on) and the macro resource (colorMode
// 0).
StageOutcome runPrePrologStage(OutputPass& pass);

// Prolog stage: entered with the "%%BeginProlog" line in pass.current;
// returns kEndLine with a line that begins "%%EndProlog" in pass.current, not
// written. Patches the first producer page end it knows to draw the
// watermark (hookInstalled, and pdfFlag for the page ends that restore the
// page's state) and rewrites the "/ep" page end for brightness/contrast. A
// "%%EndProlog" line is never passed over by a rule that reads on.
StageOutcome runPrologStage(OutputPass& pass);

// Between stage: entered with the "%%EndProlog" line in pass.current (the
// global page-end hook is written before it when the watermark is on and no
// hook is in place yet); returns kEndLine with a line that
// begins "%%BeginSetup" in pass.current, not written.
StageOutcome runBetweenStage(OutputPass& pass);

// The line that turns the watermark for a rotated page, written by the setup
// stage right after its "%%EndSetup" line: "/WMANGLE WMANGLE 90 sub def" when
// the watermark is on and orientationFlag is not 0, nothing otherwise.
// Returns false on a write error.
bool writeOrientationLine(OutputPass& pass);

#endif
