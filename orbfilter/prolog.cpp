#include "prolog.h"

// The document passes these stages unchanged for now.

void buildGammaBlock(const JobSettings& settings, char* gammaBlock) {
    (void)settings;
    gammaBlock[0] = '\0';
}

StageOutcome runPrePrologStage(JobSettings& settings, cups_file_t* spool, cups_file_t* output,
                               Line& current) {
    (void)settings;
    return copyLinesUntil(spool, output, current, "%%BeginProlog");
}

StageOutcome runPrologStage(JobSettings& settings, bool creatorSeen, bool& hookInstalled,
                            cups_file_t* spool, cups_file_t* output, Line& current) {
    (void)settings;
    (void)creatorSeen;
    (void)hookInstalled;
    return copyLinesUntil(spool, output, current, "%%EndProlog");
}

StageOutcome runBetweenStage(JobSettings& settings, bool& hookInstalled, cups_file_t* spool,
                             cups_file_t* output, Line& current) {
    (void)settings;
    (void)hookInstalled;
    return copyLinesUntil(spool, output, current, "%%BeginSetup");
}
