// Fuzz target: the page stream scanner (processPages) with the chunk
// boundaries at every offset.
//
// Input: a header of kHeaderSize bytes, then the page stream.
//   0  cover code (the low six bits)       5  page count of the job
//   1  cover button state (modulo 3)       6  how the first chunk is cut (below)
//   2  insert mode (modulo 5, minus 1)     7  cut offset, low byte
//   3  interleave code (modulo 4, minus 1) 8  cut offset, high byte
//   4  flags: two-sided, ESPshowpage        9  insert page list: count (modulo 8),
//      defined, a gamma block, a long         then that many bytes, one page
//      cover code line                        number each
// The first chunk the driver hands over holds the stream's first bytes: as
// many as the cut offset says (up to one chunk and a DSC line, as when the
// setup stage held a page line back), or, when byte 6 is odd, up to a byte
// inside the Nth "%%" (N from byte 7, the byte from byte 8), so that a page
// or trailer comment straddles the boundary. Every later chunk is read from
// the spool file, so all the boundaries move with the first.
//
// Checks: the run completes; with no sheet asked for the output is the
// stream byte for byte; every stream byte reaches the output, in order; and
// the output does not depend on where the chunks were cut (the reference
// run hands over one whole chunk first).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "fuzz_target.h"
#include "sheets/page_markers.h"
#include "sheets/page_stream_scanner.h"
#include "sheets/sheet_test_support.h"

namespace {

constexpr size_t kHeaderSize = 10;
constexpr size_t kMaxInsertListBytes = 8;
// Streams beyond this are cut: a few chunks hold every case of the window.
constexpr size_t kMaxStreamSize = 6 * kChunkSize;
// The first chunk holds at most one chunk and a held-back page line.
constexpr size_t kMaxFirstChunk = kChunkReadSize + kMaxDscLineLength + 2;
// How far into a comment the boundary may fall.
constexpr size_t kMaxCutInsideComment = 16;

struct Settings {
    int coverCode = 0;
    int buttonState = 0;
    int insertMode = -1;
    int interleaveCode = 0;
    bool twoSided = false;
    bool espShowpage = false;
    bool gamma = false;
    bool longCodeLine = false;
    int pageCount = 0;
    std::string insertPages;
};

bool sheetsAsked(const Settings& s) {
    return s.coverCode != 0 || s.insertMode >= 0 || s.interleaveCode > 0;
}

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "page stream scanner: %s\n", what);
        std::abort();
    }
}

std::string madeFolder;

void removeFolder() {
    unlink((madeFolder + "/spool").c_str());
    unlink((madeFolder + "/output").c_str());
    rmdir(madeFolder.c_str());
}

const std::string& folder() {
    if (madeFolder.empty()) {
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/page-stream-fuzz-XXXXXX"
                                                            : "/tmp/page-stream-fuzz-XXXXXX";
        check(mkdtemp(pattern.data()) != nullptr, "no private folder");
        madeFolder = pattern;
        std::atexit(removeFolder);
    }
    return madeFolder;
}

// One run of the page stream as the driver makes it after the setup stage.
PageRun runStream(const Settings& s, const std::string& stream, size_t firstLength) {
    SheetJob job;
    job.pass->espShowpageDefined = s.espShowpage;
    if (s.gamma) job.pass->gammaBlock = "{} settransfer";
    const std::string codeLine = s.longCodeLine ? "<</MediaPosition 3 /MediaType (" +
                                                      std::string(2 * kSettingTextSize, 'c') +
                                                      ")>> setpagedevice\n"
                                                : "<</MediaPosition 3>> setpagedevice\n";
    job.covers(s.coverCode, s.buttonState, s.pageCount, s.twoSided, codeLine);
    JobSettings& settings = *job.settings;
    settings.pageinsertCode = s.insertMode;
    copyText(settings.pageinsertValue, s.insertPages.c_str());
    copyText(settings.pageinsertState, s.insertMode >= 0 ? "On" : "Off");
    settings.pimediaStr = "<</MediaPosition 2>> setpagedevice";
    settings.transparencyinterleavingCode = s.interleaveCode;
    settings.timediaStr = "<</MediaType (Transparency)>> setpagedevice";
    settings.duplexNum = s.twoSided ? 2 : 0;

    PageRun run;
    const std::string spoolPath = folder() + "/spool";
    const std::string outputPath = folder() + "/output";
    {
        std::ofstream spool(spoolPath, std::ios::binary | std::ios::trunc);
        spool.write(stream.data() + firstLength,
                    static_cast<std::streamsize>(stream.size() - firstLength));
    }
    job.pass->spool = cupsFileOpen(spoolPath.c_str(), "r");
    job.pass->output = cupsFileOpen(outputPath.c_str(), "w");
    check(job.pass->spool != nullptr && job.pass->output != nullptr, "cannot open the files");
    run.outcome = processPages(*job.pass, stream.data(), firstLength);
    cupsFileClose(job.pass->spool);
    cupsFileClose(job.pass->output);
    run.output = readWholeFile(outputPath);
    return run;
}

// Where the first chunk ends: at the offset given, or inside a comment.
size_t firstChunkLength(const uint8_t* header, const std::string& stream) {
    size_t length = header[7] | (static_cast<size_t>(header[8]) << 8);
    if ((header[6] & 1) != 0) {
        size_t at = stream.find("%%");
        for (unsigned n = header[7]; n > 0 && at != std::string::npos; --n) {
            at = stream.find("%%", at + 1);
        }
        if (at != std::string::npos) length = at + header[8] % kMaxCutInsideComment;
    }
    return std::min({length, kMaxFirstChunk, stream.size()});
}

bool isSubsequence(const std::string& part, const std::string& whole) {
    size_t at = 0;
    for (char c : whole) {
        if (at < part.size() && part[at] == c) ++at;
    }
    return at == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderSize) return 0;
    const uint8_t* header = data;
    Settings s;
    s.coverCode = header[0] & kCoverBits;
    s.buttonState = header[1] % 3;
    s.insertMode = header[2] % 5 - 1;
    s.interleaveCode = header[3] % 4 - 1;
    s.twoSided = (header[4] & 1) != 0;
    s.espShowpage = (header[4] & 2) != 0;
    s.gamma = (header[4] & 4) != 0;
    s.longCodeLine = (header[4] & 8) != 0;
    s.pageCount = header[5];
    size_t at = kHeaderSize;
    const size_t listBytes = header[9] % kMaxInsertListBytes;
    for (size_t i = 0; i < listBytes && at < size; ++i, ++at) {
        if (!s.insertPages.empty()) s.insertPages += ",";
        s.insertPages += std::to_string(data[at]);
    }
    const std::string stream(reinterpret_cast<const char*>(data) + at,
                             std::min(size - at, kMaxStreamSize));

    const PageRun run = runStream(s, stream, firstChunkLength(header, stream));
    check(run.outcome == StreamOutcome::kCompleted, "the run did not complete");
    if (!sheetsAsked(s)) {
        check(run.output == stream, "without sheets the output differs from the stream");
    }
    check(isSubsequence(stream, run.output), "a byte of the stream is missing from the output");
    const PageRun reference = runStream(s, stream, std::min(kChunkReadSize, stream.size()));
    check(reference.outcome == StreamOutcome::kCompleted, "the reference run did not complete");
    check(run.output == reference.output, "the output depends on where the chunks were cut");
    return 0;
}
