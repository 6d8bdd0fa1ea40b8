#include "prolog.h"

#include <cstring>

// The document passes these stages unchanged for now.

void buildGammaBlock(const JobSettings& settings, std::string& gammaBlock) {
    (void)settings;
    gammaBlock.clear();
}

StageOutcome runPrePrologStage(OutputPass& pass) {
    return copyLinesUntil(pass.spool, pass.output, pass.current, "%%BeginProlog");
}

StageOutcome runPrologStage(OutputPass& pass) {
    return copyLinesUntil(pass.spool, pass.output, pass.current, "%%EndProlog");
}

StageOutcome runBetweenStage(OutputPass& pass) {
    return copyLinesUntil(pass.spool, pass.output, pass.current, "%%BeginSetup");
}

bool writeOrientationLine(OutputPass& pass) {
    const JobSettings& settings = *pass.settings;
    if (std::strcmp(settings.watermarkCode, "On") != 0 || settings.orientationFlag == 0) {
        return true;
    }
    return writeText(pass.output, "/WMANGLE WMANGLE 90 sub def\n");
}
