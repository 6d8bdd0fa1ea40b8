#include "sheets/page_stream_scanner.h"

#include "line_io.h"

#include <memory>
#include <vector>

namespace {

// Reads the chunk after the current one; false on a read error.
bool readNextChunk(PageStreamState& state, cups_file_t* input) {
    if (state.inputEnded) {
        state.nextLength = 0;
        return true;
    }
    ChunkRead read = readChunkFrom(input, state.chunks[state.nextIndex], kChunkReadSize);
    state.nextLength = read.length;
    state.inputEnded = read.ended;
    return !read.failed;
}

// Sheets that need the pages looked at: covers still to place, or inserts.
bool sheetPathDue(const JobSettings& settings, const PageStreamState& state) {
    return coversPending(settings, state.cover) || settings.pageinsertCode >= 0;
}

// The sheet steps, each looking for its marker among the window's markers.
void runSheetSteps(OutputPass& pass, PageStreamState& state) {
    endFrontCover(pass, state.cover, state.window, state.output);
    // Inserts before the back cover step: the back cover's blank side
    // counts the body pages since the last sheet an insert forced, whether
    // or not the insert lies in the same chunk.
    placeInsertSheets(state.insertJob, state.inserts, state.cover, state.frontCoverPages,
                      state.parityBase, state.window, state.output);
    startBackCover(pass, state.cover, state.parityBase, state.window, state.output);
}

// One pass on the sheet path: the steps insert into the chunk's output,
// which is then written. They are shown the chunk's markers one at a time,
// in the order of the stream, so that every step acts at its marker in
// stream order whatever the others wait for: a step never acts at a marker
// that comes before one where another step acted later in the same pass,
// and where the chunks end does not change the output.
bool runSheetPass(OutputPass& pass, PageStreamState& state, const char* chunk, std::size_t length) {
    const char* next = state.chunks[state.nextIndex];
    loadWindow(state.window, chunk, length, next, state.nextLength, state.inputEnded);
    resetOutputChunk(state.output, chunk, length);
    std::vector<Marker> markers = std::move(state.window.markers);
    state.window.markers.clear();
    if (markers.empty()) {
        runSheetSteps(pass, state);
    }
    for (const Marker& marker : markers) {
        state.window.markers.assign(1, marker);
        runSheetSteps(pass, state);
    }
    state.window.markers = std::move(markers);
    state.cover.coverInsertedInChunk = false;
    return writeBytes(pass.output, state.output.text.data(), state.output.text.size());
}

// One pass on the interleave path, which covers and inserts never share.
bool runInterleavePass(OutputPass& pass, PageStreamState& state, const char* chunk,
                       std::size_t length, bool firstPass) {
    const char* next = state.chunks[state.nextIndex];
    loadWindow(state.window, chunk, length, next, state.nextLength, state.inputEnded);
    return runInterleavePass(state.interleave, state.window, firstPass, pass.output);
}

}  // namespace

StreamOutcome processPages(OutputPass& pass, const char* firstChunk, std::size_t firstChunkLength) {
    auto state = std::make_unique<PageStreamState>();
    if (!readNextChunk(*state, pass.spool)) {
        return StreamOutcome::kReadFailed;
    }
    // Nothing after the setup section: no sheet text may follow the job's
    // last byte.
    if (firstChunkLength == 0 && state->nextLength == 0) {
        return StreamOutcome::kCompleted;
    }
    // Interleaving is decided for the whole job before the covers rewrite
    // their code; inserts wait for the pages the covers leave them.
    const JobSettings& settings = *pass.settings;
    const int coverCodeAsked = settings.covermodeCode;
    startInterleave(state->interleave, chooseInterleaveMode(settings, stderr), settings,
                    blankSide(pass));
    state->insertJob = makeInsertJob(settings, pass.gammaBlock, blankSide(pass));
    state->inserts = startInserts(settings);
    if (!startCovers(pass, state->cover)) {
        return StreamOutcome::kWriteFailed;
    }
    state->inserts.backCoverPages = state->cover.backCoverPages;
    state->frontCoverPages = frontCoverPagesOf(coverCodeAsked, settings, state->cover);
    while (state->firstChunkPending || state->nextLength > 0) {
        // The chunk of this pass, and the read of the one after it.
        const char* chunk = firstChunk;
        std::size_t length = firstChunkLength;
        const bool firstPass = state->firstChunkPending;
        if (state->firstChunkPending) {
            state->firstChunkPending = false;
        } else {
            chunk = state->chunks[state->nextIndex];
            length = state->nextLength;
            state->nextIndex = 1 - state->nextIndex;
            if (!readNextChunk(*state, pass.spool)) {
                return StreamOutcome::kReadFailed;
            }
        }
        // The path is chosen afresh in every pass: once the sheets are all
        // placed, the rest of the job is copied unchanged.
        bool written;
        if (sheetPathDue(*pass.settings, *state)) {
            written = runSheetPass(pass, *state, chunk, length);
        } else if (state->interleave.mode != InterleaveMode::kOff) {
            written = runInterleavePass(pass, *state, chunk, length, firstPass);
        } else {
            written = writeBytes(pass.output, chunk, length);
        }
        if (!written) {
            return StreamOutcome::kWriteFailed;
        }
    }
    return StreamOutcome::kCompleted;
}
