#include "setup_features.h"

#include "prolog.h"

// The setup section passes unchanged for now.
StageOutcome runSetupStage(OutputPass& pass) {
    StageOutcome outcome = copyLinesUntil(pass.spool, pass.output, pass.current, "%%EndSetup");
    if (outcome == StageOutcome::kEndLine &&
        !(writeLine(pass.output, pass.current) && writeOrientationLine(pass))) {
        return StageOutcome::kWriteFailed;
    }
    return outcome;
}
