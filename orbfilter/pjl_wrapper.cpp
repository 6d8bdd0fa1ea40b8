#include "pjl_wrapper.h"

bool writePjlJobHeader(const JobSettings& settings, int optionCount, cups_option_t* options,
                       const char* const argv[], cups_file_t* output) {
    (void)settings;
    (void)optionCount;
    (void)options;
    (void)argv;
    (void)output;
    return true;
}

StageOutcome runHeaderStage(const JobSettings& settings, const char* const argv[],
                            cups_file_t* spool, cups_file_t* output, Line& current,
                            bool& creatorSeen) {
    (void)settings;
    (void)argv;
    (void)creatorSeen;
    while (readLine(spool, current)) {
        if (lineBeginsWith(current, "%%EndComments")) {
            return StageOutcome::kEndLine;
        }
        if (!writeLine(output, current)) {
            return StageOutcome::kWriteFailed;
        }
    }
    return StageOutcome::kEndOfInput;
}
