#include "sheets/page_inserts.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Saves the page device and selects the insert medium; the closing text
// restores the body medium.
std::string selectMedium(const std::string& media) {
    return "save\ncurrentpagedevice\n" + media + "\n";
}

constexpr const char* kRestoreBody = "\nsetpagedevice\nrestore\n";

// The current sheet has a printed front and an empty back when an odd number
// of body pages lies between the last forced sheet start and this page.
bool oddParity(long bodyIndex, long parityBase) {
    return (bodyIndex + 1 - parityBase) % 2 != 0;
}

// Moves to the next listed page, or marks the list as done.
void advance(InsertState& state) {
    if (state.insertIndex >= state.list.count - 1) {
        state.nextInsertPage = -1;
        return;
    }
    ++state.insertIndex;
    state.nextInsertPage = state.list.pages[state.insertIndex];
}

// The last page that is not printed on the back cover.
long lastBodyPage(const InsertJob& job, const InsertState& state) {
    return job.pageCount - state.backCoverPages;
}

// Blank sheet before page P (only opens).
std::string blankSheet(const InsertJob& job, InsertState& state, int& parityBase) {
    std::string text;
    const std::string& blank = job.blankSide;
    if (job.twoSided) {
        if (oddParity(state.insertBodyIndex, parityBase)) {
            text = blank + "\n";
        }
        text += selectMedium(job.media) + blank + "\n" + blank + "\nsetpagedevice\nrestore\n";
    } else {
        text = selectMedium(job.media) + blank + "\nsetpagedevice\nrestore\n";
    }
    parityBase = static_cast<int>(state.insertBodyIndex - 1);
    advance(state);
    return text;
}

// Page P alone on the insert medium; in two-sided jobs its back stays blank.
std::string pageOnSheet(const InsertJob& job, InsertState& state, int& parityBase, long page) {
    std::string text;
    if (!state.insertOpen) {
        if (job.twoSided) {
            if (oddParity(state.insertBodyIndex, parityBase)) {
                text = job.blankSide + "\n";
            }
            parityBase = static_cast<int>(state.insertBodyIndex);
        }
        text += selectMedium(job.printingMedia);
        state.insertOpen = true;
        state.nextInsertPage = page + 1;
        return text;
    }
    text = job.twoSided ? "\n" + job.blankSide + kRestoreBody : kRestoreBody;
    state.insertOpen = false;
    advance(state);
    return text;
}

// A blank insert side, then page P on the insert medium. A one-sided job has
// no sheet back to fill, so it never begins with a blank side of the body.
std::string blankSideThenPage(const InsertJob& job, InsertState& state, int& parityBase,
                              long page) {
    if (state.insertOpen) {
        state.insertOpen = false;
        advance(state);
        return kRestoreBody;
    }
    std::string text;
    if (job.twoSided && oddParity(state.insertBodyIndex, parityBase)) {
        text = job.blankSide + "\n";
    }
    text += selectMedium(job.media) + job.blankSide + "\n" + job.gammaBlock + "\n";
    parityBase = static_cast<int>(state.insertBodyIndex);
    state.insertOpen = true;
    state.nextInsertPage = page + 1;
    return text;
}

// Page P and, where the list and the covers allow, page P + 1 on one insert
// sheet. In one-sided jobs every page has a sheet of its own, so no blank
// side is written.
std::string bothSides(const InsertJob& job, InsertState& state, int& parityBase, long page) {
    const InsertPageList& list = state.list;
    const int index = state.insertIndex;
    // The blank back of a sheet that holds one page, in two-sided jobs.
    const std::string blankBack = job.twoSided ? job.blankSide + "\n" : std::string();
    std::string text;
    if (!state.insertOpen) {
        if (state.reopenPending) {
            state.reopenPending = false;
            text = blankBack + "setpagedevice\nrestore\n" + selectMedium(job.printingMedia);
        } else {
            if (job.twoSided && oddParity(state.insertBodyIndex, parityBase)) {
                text = job.blankSide + "\n";
            }
            text += selectMedium(job.printingMedia);
        }
        const bool nextListed = index < list.count - 1 && list.pages[index + 1] == page + 1;
        if (nextListed || page >= lastBodyPage(job, state)) {
            parityBase = static_cast<int>(state.insertBodyIndex);
            state.nextInsertPage = page + 1;
        } else {
            parityBase = static_cast<int>(state.insertBodyIndex + 1);
            state.nextInsertPage = page + 2;
        }
        state.insertOpen = true;
        return text;
    }
    const bool onePage =
        state.nextInsertPage == list.pages[index] + 1 && parityBase == state.insertBodyIndex;
    // The next listed page starts a sheet at once when the page after it is
    // listed as well and still a body page (a sheet opened for the page after
    // it would otherwise never be closed).
    const bool reopen = onePage && index < list.count - 2 &&
                        list.pages[index + 1] + 1 == list.pages[index + 2] &&
                        list.pages[index + 2] <= lastBodyPage(job, state);
    if (!onePage) {
        text = kRestoreBody;
    } else if (reopen) {
        text = "\n" + blankBack + "setpagedevice\nrestore\n" + selectMedium(job.printingMedia);
        state.reopenPending = true;
        ++state.insertIndex;
    } else {
        text = "\n" + blankBack + "setpagedevice\nrestore\n";
    }
    state.insertOpen = false;
    advance(state);
    return text;
}

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The page number a field begins with, or 0 when it does not begin with one
// in range.
long fieldPage(const char* field, const char* end) {
    while (field < end && isBlank(*field)) {
        ++field;
    }
    if (field < end && *field == '+') {
        ++field;
    }
    if (field == end || *field < '0' || *field > '9') {
        return 0;
    }
    long value = 0;
    for (; field < end && *field >= '0' && *field <= '9'; ++field) {
        value = value * 10 + (*field - '0');
        if (value > kMaxInsertPage) {
            return 0;
        }
    }
    return value;
}

}  // namespace

InsertPageList parseInsertPages(const char* value) {
    InsertPageList list;
    if (value == nullptr) {
        return list;
    }
    const std::size_t prefixLength = std::strlen(kCustomValuePrefix);
    if (std::strncmp(value, kCustomValuePrefix, prefixLength) == 0) {
        value += prefixLength;
    }
    const char* field = value;
    while (list.count < kMaxInsertPages) {
        const char* end = std::strchr(field, ',');
        if (end == nullptr) {
            end = field + std::strlen(field);
        }
        const long page = fieldPage(field, end);
        if (page > 0) {
            list.pages[list.count++] = page;
        }
        if (*end == '\0') {
            break;
        }
        field = end + 1;
    }
    std::sort(list.pages, list.pages + list.count);
    list.count = static_cast<int>(std::unique(list.pages, list.pages + list.count) - list.pages);
    return list;
}

InsertMode insertModeOf(int pageinsertCode) {
    switch (pageinsertCode) {
        case 0:
            return InsertMode::kBlankSheet;
        case 1:
            return InsertMode::kPageOnSheet;
        case 2:
            return InsertMode::kBlankSideThenPage;
        case 3:
            return InsertMode::kBothSides;
        default:
            return InsertMode::kNone;
    }
}

InsertJob makeInsertJob(const JobSettings& settings, const std::string& gammaBlock,
                        const char* blankSide) {
    InsertJob job;
    job.mode = insertModeOf(settings.pageinsertCode);
    job.twoSided = settings.duplexFlag == 1;
    job.pageCount = settings.jobTicket != nullptr ? settings.jobTicket->pageCount : 0;
    job.blankSide = blankSide;
    job.media = settings.pimediaStr;
    job.gammaBlock = gammaBlock;
    job.printingMedia = job.media + "\n" + gammaBlock + "\n";
    return job;
}

InsertState startInserts(const JobSettings& settings) {
    InsertState state;
    state.list = parseInsertPages(settings.pageinsertValue);
    if (state.list.count > 0) {
        state.nextInsertPage = state.list.pages[0];
    }
    return state;
}

SheetMarker insertMarker(const InsertJob& job, InsertState& state, long frontCoverPages) {
    SheetMarker marker;
    if (job.mode == InsertMode::kNone) {
        return marker;
    }
    if (!state.insertOpen) {
        // Pages on the front cover get no insert sheet.
        while (state.nextInsertPage > 0 && state.nextInsertPage <= frontCoverPages) {
            advance(state);
        }
        if (state.nextInsertPage > lastBodyPage(job, state)) {
            return marker;
        }
    }
    if (state.nextInsertPage < 0) {
        return marker;
    }
    if (state.nextInsertPage > job.pageCount) {
        marker.kind = SheetMarker::Kind::kTrailer;
    } else {
        marker.kind = SheetMarker::Kind::kPage;
        marker.page = state.nextInsertPage;
    }
    return marker;
}

std::string insertAtMarker(const InsertJob& job, InsertState& state, int& parityBase,
                           long frontPagesUsed) {
    const long page = state.nextInsertPage;
    if (!state.insertOpen) {
        state.insertBodyIndex = page - frontPagesUsed;
    }
    switch (job.mode) {
        case InsertMode::kBlankSheet:
            return blankSheet(job, state, parityBase);
        case InsertMode::kPageOnSheet:
            return pageOnSheet(job, state, parityBase, page);
        case InsertMode::kBlankSideThenPage:
            return blankSideThenPage(job, state, parityBase, page);
        case InsertMode::kBothSides:
            return bothSides(job, state, parityBase, page);
        case InsertMode::kNone:
            break;
    }
    return std::string();
}

long frontCoverPagesOf(int codeAsked, const JobSettings& settings, const CoverState& cover) {
    if (cover.frontPending) {
        int pages = 0;
        for (int bit : {kFrontPage1, kFrontPage2}) {
            if ((settings.covermodeCode & bit) != 0) {
                ++pages;
            }
        }
        return pages;
    }
    if (codeAsked > 0 && (codeAsked & kFrontPageBits) != 0 && settings.jobTicket != nullptr) {
        return settings.jobTicket->pageCount;
    }
    return 0;
}

void placeInsertSheets(const InsertJob& job, InsertState& state, const CoverState& cover,
                       long frontCoverPages, int& parityBase, const PageWindow& window,
                       OutputChunk& output) {
    // Each action moves the list on or switches between opening and
    // closing, so the loop ends; the bound keeps it so whatever the state.
    for (int action = 0; action < kMaxInsertActionsPerPass; ++action) {
        const SheetMarker marker = insertMarker(job, state, frontCoverPages);
        const long position = findSheetMarker(window, marker);
        if (!markerActionable(window, position)) {
            return;
        }
        insertText(output, position, InsertRank::kInsertSheet,
                   insertAtMarker(job, state, parityBase, cover.frontPagesUsed));
    }
}
