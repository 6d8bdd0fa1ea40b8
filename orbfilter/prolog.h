// The PostScript the filter places around the document's prolog: the
// brightness/contrast block, and the pre-prolog, prolog and between stages of
// the output pass.
#ifndef ORBFILTER_PROLOG_H
#define ORBFILTER_PROLOG_H

#include "job_settings.h"
#include "line_io.h"

#include <cups/file.h>

#include <cstddef>

// Room for the brightness/contrast block, terminator included.
constexpr std::size_t kGammaBlockSize = 512;

// Sets gammaBlock (kGammaBlockSize bytes) for the job; empty for every
// setting that intake produces.
void buildGammaBlock(const JobSettings& settings, char* gammaBlock);

// Pre-prolog stage: entered with the "%%EndComments" line in current (not yet
// written); returns kEndLine with a line that begins "%%BeginProlog" in
// current, not written.
StageOutcome runPrePrologStage(JobSettings& settings, cups_file_t* spool, cups_file_t* output,
                               Line& current);

// Prolog stage: entered with the "%%BeginProlog" line in current; returns
// kEndLine with a line that begins "%%EndProlog" in current, not written.
StageOutcome runPrologStage(JobSettings& settings, bool creatorSeen, bool& hookInstalled,
                            cups_file_t* spool, cups_file_t* output, Line& current);

// Between stage: entered with the "%%EndProlog" line in current (any hook
// still due is written before it); returns kEndLine with a line that begins
// "%%BeginSetup" in current, not written.
StageOutcome runBetweenStage(JobSettings& settings, bool& hookInstalled, cups_file_t* spool,
                             cups_file_t* output, Line& current);

#endif
