#include "filter_driver.h"

#include "pjl_wrapper.h"
#include "prolog.h"
#include "setup_features.h"
#include "sheets/page_stream_scanner.h"
#include "signal_block.h"

#include <cups/ppd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// Paths of the job's temporary files, kept where the signal handler can
// reach them without calling anything that is not async-signal-safe. A path
// counts only once its flag is set; the signals are blocked only while a
// file is created and its path recorded (or the path removed and forgotten),
// so no file exists unrecorded, and never across I/O that may wait.
char spoolPath[kTempPathSize];
char ppdPath[kTempPathSize];
volatile sig_atomic_t spoolPathSet = 0;
volatile sig_atomic_t ppdPathSet = 0;

extern "C" void removeJobFilesAndExit(int) {
    if (spoolPathSet) {
        unlink(spoolPath);
    }
    if (ppdPathSet) {
        unlink(ppdPath);
    }
    _exit(1);
}

void removeSpoolFile() {
    CleanupSignalBlock block;
    if (spoolPathSet) {
        unlink(spoolPath);
        spoolPathSet = 0;
    }
}

void removePpdFile() {
    CleanupSignalBlock block;
    if (ppdPathSet) {
        unlink(ppdPath);
        ppdPathSet = 0;
    }
}

void removeJobFiles() {
    removeSpoolFile();
    removePpdFile();
}

// libcups marks its PPD interface deprecated; the filter needs exactly these
// three calls, to fetch, open and close the queue's PPD, so the warning is
// silenced for them alone. The PPD is fetched into a file the filter made
// and recorded beforehand, so the fetch itself, which waits for the
// scheduler, runs with the clean-up signals free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// Fetches the PPD into the file named by path, which exists already.
bool fetchQueuePpd(const char* queue, char* path, std::size_t size) {
    time_t modified = 0;
    return cupsGetPPD3(CUPS_HTTP_DEFAULT, queue, &modified, path, size) == HTTP_STATUS_OK;
}
ppd_file_t* openPpd(const char* path) { return ppdOpenFile(path); }
void closePpd(ppd_file_t* ppd) { ppdClose(ppd); }
#pragma GCC diagnostic pop

bool isWordSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

// Copies the word at position from into word (cut at its capacity) and
// returns the position after the word.
std::size_t takeWord(const Line& line, std::size_t from, char* word, std::size_t capacity) {
    while (from < line.length && isWordSeparator(line.data[from]) && line.data[from] != '\0') {
        ++from;
    }
    std::size_t length = 0;
    while (from < line.length && !isWordSeparator(line.data[from])) {
        if (length + 1 < capacity) {
            word[length++] = line.data[from];
        }
        ++from;
    }
    word[length] = '\0';
    return from;
}

// Everything the job holds that has to be released, whichever way it ends.
struct JobResources {
    cups_file_t* output = nullptr;
    cups_file_t* spool = nullptr;
    ppd_file_t* ppd = nullptr;
    int optionCount = 0;
    cups_option_t* options = nullptr;
};

// Closes and removes everything; returns false when the output reported an
// error while it was flushed and closed.
bool releaseJob(JobResources& job) {
    bool outputOk = true;
    if (job.output != nullptr) {
        outputOk = cupsFileFlush(job.output) == 0;
    }
    if (job.spool != nullptr) {
        cupsFileClose(job.spool);
        job.spool = nullptr;
    }
    if (job.output != nullptr) {
        outputOk = cupsFileClose(job.output) == 0 && outputOk;
        job.output = nullptr;
    }
    if (job.ppd != nullptr) {
        closePpd(job.ppd);
        job.ppd = nullptr;
    }
    removeJobFiles();
    cupsFreeOptions(job.optionCount, job.options);
    job.optionCount = 0;
    job.options = nullptr;
    return outputOk;
}

int failJob(JobResources& job, const char* message) {
    std::fprintf(stderr, "ERROR: %s\n", message);
    releaseJob(job);
    return 1;
}

constexpr std::string_view kBeginSetupLine = "%%BeginSetup\n";
constexpr std::string_view kEofLine = "%%EOF\n";

constexpr const char* kWriteFailedMessage = "Unable to write the job to standard output";
constexpr const char* kReadFailedMessage = "Unable to read the job from its temporary file";

}  // namespace

ArgumentCheck checkArguments(int argc, const char* const argv[]) {
    if (argc == 2 && argv[1] != nullptr && std::strcmp(argv[1], "--version") == 0) {
        return ArgumentCheck::kPrintVersion;
    }
    if (argc == kFilterArgumentCount) {
        return ArgumentCheck::kRunJob;
    }
    return ArgumentCheck::kRefuse;
}

bool parseFeatureLine(const Line& line, FeatureChoice& feature) {
    const char* star = static_cast<const char*>(std::memchr(line.data, '*', line.length));
    if (star == nullptr) {
        return false;
    }
    std::size_t position = static_cast<std::size_t>(star - line.data) + 1;
    position = takeWord(line, position, feature.name, sizeof feature.name);
    takeWord(line, position, feature.choice, sizeof feature.choice);
    return feature.name[0] != '\0' && feature.choice[0] != '\0';
}

int parsePagesCount(const Line& line) {
    int count = 0;
    for (std::size_t i = kPagesCountOffset;
         i < line.length && i < kPagesCountOffset + kPagesCountMaxDigits; ++i) {
        char c = line.data[i];
        if (c < '0' || c > '9') {
            break;
        }
        count = count * 10 + (c - '0');
    }
    return count;
}

namespace {

// Takes the next line; returns false once the scan has finished.
bool scanOptionLine(DocumentOptionScan& scan, const char* data, std::size_t length,
                    int& optionCount, cups_option_t*& options) {
    if (scan.finished) {
        return false;
    }
    if (!scan.inSetup) {
        scan.inSetup = length == kBeginSetupLine.size() &&
                       std::memcmp(data, kBeginSetupLine.data(), length) == 0;
        return true;
    }
    const bool feature = beginsWith(data, length, "%%BeginFeature:");
    const bool pages = !feature && beginsWith(data, length, "%%Pages:");
    if (feature || pages) {
        // The few lines looked into are copied into a line buffer.
        Line& line = scan.line;
        std::memcpy(line.data, data, length);
        line.data[length] = '\0';
        line.length = length;
    }
    if (feature) {
        FeatureChoice choice;
        if (parseFeatureLine(scan.line, choice) &&
            cupsGetOption(choice.name, optionCount, options) == nullptr) {
            optionCount = cupsAddOption(choice.name, choice.choice, optionCount, &options);
        }
    } else if (pages) {
        scan.pageCount = parsePagesCount(scan.line);
    }
    scan.finished = length == kEofLine.size() && std::memcmp(data, kEofLine.data(), length) == 0;
    return !scan.finished;
}

// Scans every line the reader can hand out now.
void scanReadyLines(DocumentOptionScan& scan, int& optionCount, cups_option_t*& options) {
    const char* data;
    std::size_t length;
    while (!scan.finished && takeBlockLine(scan.reader, data, length)) {
        scanOptionLine(scan, data, length, optionCount, options);
    }
}

}  // namespace

void scanOptionBytes(DocumentOptionScan& scan, const char* bytes, std::size_t length,
                     int& optionCount, cups_option_t*& options) {
    std::size_t used = 0;
    while (!scan.finished && used < length) {
        used += appendBlockBytes(scan.reader, bytes + used, length - used);
        scanReadyLines(scan, optionCount, options);
    }
}

void finishOptionScan(DocumentOptionScan& scan, int& optionCount, cups_option_t*& options) {
    scan.reader.ended = true;
    scanReadyLines(scan, optionCount, options);
}

int scanDocumentOptions(cups_file_t* spool, int& optionCount, cups_option_t*& options) {
    auto scan = std::make_unique<DocumentOptionScan>();
    static char block[kBlockReaderSize];
    ssize_t count;
    while (!scan->finished && (count = cupsFileRead(spool, block, sizeof block)) > 0) {
        scanOptionBytes(*scan, block, static_cast<std::size_t>(count), optionCount, options);
    }
    finishOptionScan(*scan, optionCount, options);
    return scan->pageCount;
}

StreamOutcome runTail(OutputPass& pass) {
    const Line& held = pass.pendingPageLine;
    if (sheetsDue(*pass.settings)) {
        // The page stream begins with the line the setup stage held back,
        // followed by the next bytes of the spool file.
        std::string firstChunk;
        if (pass.pendingPageLineHeld) {
            firstChunk.assign(held.data, held.length);
        }
        char block[kChunkSize];
        ChunkRead read = readChunkFrom(pass.spool, block, kChunkReadSize);
        if (read.failed) {
            return StreamOutcome::kReadFailed;
        }
        firstChunk.append(block, read.length);
        pass.pendingPageLineHeld = false;
        return processPages(pass, firstChunk.data(), firstChunk.size());
    }
    if (pass.pendingPageLineHeld && !writeLine(pass.output, held)) {
        return StreamOutcome::kWriteFailed;
    }
    pass.pendingPageLineHeld = false;
    return copyRemaining(pass.spool, pass.output);
}

void installCleanupHandlers() {
    struct sigaction action {};
    action.sa_handler = removeJobFilesAndExit;
    action.sa_mask = cleanupSignalSet();
    for (int signalNumber : kCleanupSignals) {
        sigaction(signalNumber, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

int runJob(const char* const argv[], cups_file_t* input, cups_file_t* output) {
    JobResources job;
    job.output = output;

    // The queue's PPD. Its contents are not used; the fetched copy is
    // removed as soon as it has been read.
    bool ppdFileMade = false;
    {
        CleanupSignalBlock block;
        const int descriptor = cupsTempFd(ppdPath, sizeof ppdPath);
        if (descriptor >= 0) {
            close(descriptor);
            ppdPathSet = 1;
            ppdFileMade = true;
        }
    }
    if (ppdFileMade && fetchQueuePpd(argv[kArgQueue], ppdPath, sizeof ppdPath)) {
        job.ppd = openPpd(ppdPath);
    }
    removePpdFile();
    job.optionCount = cupsParseOptions(argv[kArgOptions], 0, &job.options);

    // Spool the whole document: the PJL header needs the choices in its
    // setup section and trailer before anything is written. The spool file
    // is opened for reading at once and its name removed, so that it holds
    // a copy of the user's document only as long as the filter runs,
    // however the filter ends.
    cups_file_t* spoolWriter;
    {
        CleanupSignalBlock block;
        spoolWriter = cupsTempFile2(spoolPath, sizeof spoolPath);
        if (spoolWriter != nullptr) {
            spoolPathSet = 1;
        }
    }
    if (spoolWriter == nullptr) {
        return failJob(job, "Unable to create a temporary file for the job");
    }
    job.spool = cupsFileOpen(spoolPath, "r");
    removeSpoolFile();
    if (job.spool == nullptr) {
        cupsFileClose(spoolWriter);
        return failJob(job, "Unable to reopen the job's temporary file");
    }
    auto scan = std::make_unique<DocumentOptionScan>();
    {
        // The input is read with read(2): libcups reports the end of the
        // input and a read error alike, and a read error taken for the end
        // would send the device a cut job reported as printed.
        const int inputDescriptor = cupsFileNumber(input);
        static char block[kBlockReaderSize];
        bool spooled = true;
        bool readFailed = false;
        for (;;) {
            const ssize_t count = read(inputDescriptor, block, sizeof block);
            if (count == 0) {
                break;
            }
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                readFailed = true;
                break;
            }
            if (!writeBytes(spoolWriter, block, static_cast<std::size_t>(count))) {
                spooled = false;
                break;
            }
            scanOptionBytes(*scan, block, static_cast<std::size_t>(count), job.optionCount,
                            job.options);
        }
        finishOptionScan(*scan, job.optionCount, job.options);
        bool closed = cupsFileClose(spoolWriter) == 0;
        if (readFailed) {
            return failJob(job, "Unable to read the job from standard input");
        }
        if (!spooled || !closed) {
            return failJob(job, "Unable to write the job to its temporary file");
        }
    }

    // Intake, after the option scan. The user's file is read once, here.
    const int inputPageCount = scan->pageCount;
    auto settings = std::make_unique<JobSettings>();
    auto pass = std::make_unique<OutputPass>();
    pass->userConfig = loadUserConfig(argv);
    readJobSettings(*settings, job.optionCount, job.options, argv);
    readUserSettings(*settings, pass->userConfig);
    settings->jobTicket->pageCount = inputPageCount;
    settings->nup = 1;
    if (cupsFileRewind(job.spool) != 0) {
        return failJob(job, "Unable to reopen the job's temporary file");
    }

    pass->spool = job.spool;
    pass->output = output;
    pass->settings = settings.get();
    pass->argv = argv;
    pass->optionCount = job.optionCount;
    pass->options = job.options;
    buildGammaBlock(*settings, pass->gammaBlock);

    if (!writePjlJobHeader(*settings, job.optionCount, job.options, pass->userConfig, output)) {
        return failJob(job, kWriteFailedMessage);
    }

    // The output pass: each stage begins with the line that ended the one
    // before it.
    const OutputStage stages[] = {runHeaderStage, runPrePrologStage, runPrologStage,
                                  runBetweenStage, runSetupStage};
    StageOutcome outcome = StageOutcome::kEndLine;
    for (OutputStage stage : stages) {
        outcome = stage(*pass);
        if (outcome != StageOutcome::kEndLine) {
            break;
        }
    }
    if (outcome == StageOutcome::kWriteFailed) {
        return failJob(job, kWriteFailedMessage);
    }
    // Tail: only after a complete setup section; when the document ended
    // earlier there is nothing left to place sheets in.
    if (outcome == StageOutcome::kEndLine) {
        StreamOutcome tail = runTail(*pass);
        if (tail == StreamOutcome::kReadFailed) {
            return failJob(job, kReadFailedMessage);
        }
        if (tail == StreamOutcome::kWriteFailed) {
            return failJob(job, kWriteFailedMessage);
        }
    }

    if (!releaseJob(job)) {
        std::fprintf(stderr, "ERROR: %s\n", kWriteFailedMessage);
        return 1;
    }
    return 0;
}
