// orbfilter: the CUPS filter for the PostScript models.
//   orbfilter queue job-id user title copies options   (document on standard input)
//   orbfilter --version
#include "filter_driver.h"

#include <cups/file.h>

#include <cstdio>

int main(int argc, char* argv[]) {
    std::setbuf(stderr, nullptr);
    switch (checkArguments(argc, argv)) {
        case ArgumentCheck::kPrintVersion:
            std::printf("%s\n", kVersionText);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case ArgumentCheck::kRefuse:
            std::fputs(kVersionText, stderr);
            return 1;
        case ArgumentCheck::kRunJob:
            break;
    }
    installCleanupHandlers();
    return runJob(argv, cupsFileStdin(), cupsFileStdout());
}
