#include "setup_features.h"

// The setup section passes unchanged for now.
StageOutcome runSetupStage(JobSettings& settings, const char* gammaBlock, const char* const argv[],
                           cups_file_t* spool, cups_file_t* output, Line& current) {
    (void)settings;
    (void)gammaBlock;
    (void)argv;
    StageOutcome outcome = copyLinesUntil(spool, output, current, "%%EndSetup");
    if (outcome == StageOutcome::kEndLine && !writeLine(output, current)) {
        return StageOutcome::kWriteFailed;
    }
    return outcome;
}
