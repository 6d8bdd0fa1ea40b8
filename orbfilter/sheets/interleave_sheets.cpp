/*
 * Places the interleave sheets in the page stream. The mode comes from the job's code and is off
 * when covers or inserts are on; startInterleave builds the sheet texts. Each chunk then goes
 * through runInterleavePass, which splits it at every awaited marker. The bytes before a marker go
 * through interleavePass, and interleaveAtMarker then writes the sheet and advances currentPage,
 * so interleaveMarker names the next marker. startInterleave must run before any pass, since the
 * state carries the current page and the kept copy from one chunk to the next.
 */
#include "sheets/interleave_sheets.h"

#include "line_io.h"
#include "sheets/covers.h"
#include "sheets/page_inserts.h"

namespace {

// Both the blank sheet and a page copy open with this text. Its save is matched by the restore in
// their closing texts, which brings back the job's page device. The media text goes in whole,
// whatever its length.
std::string selectInterleaveMedium(const std::string& media) {
    return "save\ncurrentpagedevice\n" + media + "\n";
}

}  // namespace

InterleaveMode interleaveModeOf(int transparencyinterleavingCode) {
    if (transparencyinterleavingCode <= 0) {
        return InterleaveMode::kOff;
    }
    return transparencyinterleavingCode == 2 ? InterleaveMode::kPageCopy
                                             : InterleaveMode::kBlankSheet;
}

InterleaveMode chooseInterleaveMode(const JobSettings& settings, std::FILE* messages) {
    const InterleaveMode mode = interleaveModeOf(settings.transparencyinterleavingCode);
    if (mode == InterleaveMode::kOff) {
        return mode;
    }
    // A negative cover code, or one with none of kCoverBits, leaves interleaving on.
    const bool covers = settings.covermodeCode > 0 && (settings.covermodeCode & kCoverBits) != 0;
    if (covers || insertModeOf(settings.pageinsertCode) != InsertMode::kNone) {
        std::fputs(kInterleaveOffMessage, messages);
        return InterleaveMode::kOff;
    }
    return mode;
}

void startInterleave(InterleaveState& state, InterleaveMode mode, const JobSettings& settings,
                     const char* blankSide) {
    state.mode = mode;
    // Without a job ticket pageCount is 0, which currentPage never equals, so the trailer is never
    // awaited.
    state.pageCount = settings.jobTicket != nullptr ? settings.jobTicket->pageCount : 0;
    state.currentPage = 1;
    // An off state is finished from the start, so bytes pass unchanged and no sheet is ever
    // placed.
    state.finished = mode == InterleaveMode::kOff;
    state.copying = false;
    state.firstPageFound = false;
    state.copyOpening = selectInterleaveMedium(settings.timediaStr);
    state.sheet = state.copyOpening + blankSide + "\nsetpagedevice\nrestore\n";
    clearPageCopy(state.copy);
}

void beginPageCopy(InterleaveState& state) {
    // Clearing drops whatever was kept so far, so the copy begins exactly with the bytes passed
    // next.
    if (state.mode == InterleaveMode::kPageCopy && !state.finished) {
        clearPageCopy(state.copy);
        state.copying = true;
    }
}

SheetMarker interleaveMarker(const InterleaveState& state) {
    SheetMarker marker;
    if (state.finished) {
        return marker;
    }
    // With pageCount 3, currentPage 2 waits for page 3's comment and currentPage 3 waits for the
    // trailer.
    if (state.currentPage == state.pageCount) {
        marker.kind = SheetMarker::Kind::kTrailer;
    } else {
        marker.kind = SheetMarker::Kind::kPage;
        marker.page = state.currentPage + 1;
    }
    return marker;
}

bool interleavePass(InterleaveState& state, const char* bytes, std::size_t length,
                    cups_file_t* output) {
    // The bytes are kept before they are written, so a failed keep writes nothing for this run.
    if (state.copying && !appendToPageCopy(state.copy, bytes, length)) {
        std::fprintf(stderr, "ERROR: Unable to keep page %ld for its interleave sheet\n",
                     state.currentPage);
        return false;
    }
    return writeBytes(output, bytes, length);
}

bool interleaveAtMarker(InterleaveState& state, cups_file_t* output) {
    if (state.finished) {
        return true;
    }
    bool written = true;
    if (state.mode == InterleaveMode::kBlankSheet) {
        written = writeBytes(output, state.sheet.data(), state.sheet.size());
    } else if (state.copying) {
        written = writeBytes(output, state.copyOpening.data(), state.copyOpening.size()) &&
                  writePageCopy(state.copy, output) && writeText(output, kInterleaveCopyClosing);
        clearPageCopy(state.copy);
    }
    // This check must come before currentPage advances. Copying stays on, so the bytes after this
    // marker begin the next page's copy.
    if (interleaveMarker(state).kind == SheetMarker::Kind::kTrailer) {
        state.finished = true;
        state.copying = false;
    } else {
        ++state.currentPage;
    }
    return written;
}

bool runInterleavePass(InterleaveState& state, const PageWindow& window, bool firstPass,
                       cups_file_t* output) {
    const char* chunk = window.text.data();
    const std::size_t length = window.chunkLength;
    std::size_t done = 0;
    // Starting the copy here means a job with no page 1 comment still copies page 1 from the start
    // of the stream.
    if (firstPass) {
        beginPageCopy(state);
    }
    if (state.copying && !state.firstPageFound && state.currentPage == 1) {
        SheetMarker firstPage;
        firstPage.kind = SheetMarker::Kind::kPage;
        firstPage.page = 1;
        const long start = findSheetMarker(window, firstPage);
        // A page 1 comment after the awaited one comes too late to begin
        // the copy, as it would had the chunk ended between the two.
        const long awaited = findSheetMarker(window, interleaveMarker(state));
        const bool beforeAwaited = !markerActionable(window, awaited) || start < awaited;
        if (markerActionable(window, start) && beforeAwaited) {
            // What comes before page 1 is no part of its copy.
            done = static_cast<std::size_t>(start);
            // These bytes are kept in the copy too, but beginPageCopy clears them right after.
            if (!interleavePass(state, chunk, done, output)) {
                return false;
            }
            beginPageCopy(state);
            state.firstPageFound = true;
        }
    }
    // The search resumes at the marker just handled, which interleaveAtMarker has already replaced
    // with the next one.
    for (;;) {
        const long position = findSheetMarker(window, interleaveMarker(state), done);
        if (!markerActionable(window, position)) {
            break;
        }
        const std::size_t at = static_cast<std::size_t>(position);
        if (!interleavePass(state, chunk + done, at - done, output) ||
            !interleaveAtMarker(state, output)) {
            return false;
        }
        done = at;
    }
    // Markers that are not yet actionable are found in a later pass.
    return interleavePass(state, chunk + done, length - done, output);
}
