// Test support for the sheet steps (header only, used by tests): the cover
// media texts exactly as the setup stage composes them from a cover feature
// block, and a run of the page stream over a job body through real files.
#ifndef ORBFILTER_SHEETS_SHEET_TEST_SUPPORT_H
#define ORBFILTER_SHEETS_SHEET_TEST_SUPPORT_H

#include "output_pass.h"
#include "scratch_folder.h"
#include "sheets/page_stream_scanner.h"

#include <cups/file.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

// The page-device prefix the setup stage puts before every medium.
inline const std::string kPlainMediaPrefix =
    "\n<</ManualFeed false /DeferredMediaSelection true >> setpagedevice\n";

// The setup stage's one-page rule: a one-page document keeps only the
// front cover's bits, or one page bit of a cover.
inline int onePageCoverCode(int code, int pageCount) {
    if (pageCount != 1) return code;
    if ((code & kFrontPageBits) != 0 && (code & kBackPageBits) != 0) return code & ~kBackPageBits;
    if ((code & kFrontPageBits) == kFrontPageBits) return code & ~kFrontPage2;
    if ((code & kBackPageBits) == kBackPageBits) return code & ~kBackPage1;
    return code;
}

// frontCoverStr and backCoverStr as the setup stage composes them from a
// cover block whose code is the one line codeLine (with its line end), for
// the job's covermodeCode, duplexFlag and page count; blank is the job's
// blank side.
inline void composeCoverMedia(JobSettings& settings, const std::string& codeLine,
                              const std::string& blank, const std::string& gamma) {
    const int code = settings.covermodeCode;
    const std::string side = blank + "\n";
    auto wrap = [](const std::string& text) {
        return "\nmark{\n" + text + "\n}stopped cleartomark\n";
    };
    std::string front = wrap(kPlainMediaPrefix + "%%front cover\n" + codeLine + "\n");
    std::string back = wrap(kPlainMediaPrefix + "%%back cover\n" + codeLine + "\n");
    if ((code & kBackPageBits) == kBackPage1) {
        back += side + gamma + "\n";
    } else if ((code & kBlankBackBit) != 0) {
        back += (settings.duplexFlag == 1 ? side + side : side) + gamma + "\n";
    }
    if ((code & kFrontPageBits) == kFrontPage2 || (code & (kBlankFrontBit | kBlankBackBit)) != 0) {
        front += side + gamma + "\n";
    }
    if (settings.jobTicket->pageCount == 2 && (code & kFrontPageBits) == kFrontPageBits &&
        (code & kBackPageBits) != 0) {
        back = "\nsetpagedevice\n" + back + "\n" + side;
    }
    settings.frontCoverStr = front;
    settings.backCoverStr = back;
}

// A job's settings and pass for the page stream, as the driver leaves them
// after the setup stage.
struct SheetJob {
    std::unique_ptr<JobSettings> settings = std::make_unique<JobSettings>();
    std::unique_ptr<OutputPass> pass = std::make_unique<OutputPass>();
    SheetJob() {
        settings->jobTicket = std::make_unique<JobTicket>();
        settings->cvmediaStr = " ";
        pass->settings = settings.get();
    }
    // Cover code as the user chose it; the setup stage's one-page rule and
    // media texts are applied as the stage would.
    void covers(int code, int buttonState, int pageCount, bool duplex,
                const std::string& codeLine = "<</MediaPosition 3>> setpagedevice\n") {
        settings->jobTicket->pageCount = pageCount;
        settings->duplexFlag = duplex ? 1 : 0;
        settings->covermodeButtonState = buttonState;
        settings->covermodeCode = onePageCoverCode(code, pageCount);
        composeCoverMedia(*settings, codeLine, blankSide(*pass), pass->gammaBlock);
    }
};

struct PageRun {
    StreamOutcome outcome = StreamOutcome::kCompleted;
    std::string output;
};

inline std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the page stream over body: its first firstLength bytes are handed
// over as the first chunk, the rest is read from a spool file.
inline PageRun runPageStream(SheetJob& job, const std::string& body, std::size_t firstLength) {
    PageRun run;
    std::string folder = makeScratchFolder("sheets-test");
    std::string spoolPath = folder + "/spool";
    std::string outputPath = folder + "/output";
    firstLength = std::min(firstLength, body.size());
    {
        std::ofstream spool(spoolPath, std::ios::binary);
        spool.write(body.data() + firstLength,
                    static_cast<std::streamsize>(body.size() - firstLength));
    }
    job.pass->spool = cupsFileOpen(spoolPath.c_str(), "r");
    job.pass->output = cupsFileOpen(outputPath.c_str(), "w");
    run.outcome = processPages(*job.pass, body.data(), firstLength);
    cupsFileClose(job.pass->spool);
    cupsFileClose(job.pass->output);
    job.pass->spool = nullptr;
    job.pass->output = nullptr;
    run.output = readWholeFile(outputPath);
    removeScratchFolder(folder);
    return run;
}

// The first chunk the driver hands over: at most one chunk of the body.
inline PageRun runPageStream(SheetJob& job, const std::string& body) {
    return runPageStream(job, body, kChunkReadSize);
}

// A job body of pageCount pages with "%%Page: <label> <n>" comments and a
// trailer; each page shows its number.
inline std::string pagesBody(int pageCount, const std::string& labelPrefix = "") {
    std::ostringstream body;
    for (int page = 1; page <= pageCount; ++page) {
        body << "%%Page: " << labelPrefix << page << " " << page << "\n"
             << "/Helvetica findfont 24 scalefont setfont 72 100 moveto (Page " << page
             << ") show showpage\n";
    }
    body << "%%Trailer\n%%EOF\n";
    return body.str();
}

#endif
