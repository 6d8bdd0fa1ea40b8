#include "sheets/covers.h"

#include "line_io.h"

#include <string>

namespace {

int pageCountOf(const JobSettings& settings) {
    return settings.jobTicket ? settings.jobTicket->pageCount : 0;
}

bool twoSided(const JobSettings& settings) {
    return settings.duplexFlag == 1;
}

int bitCount(int bits) {
    int count = 0;
    for (; bits != 0; bits &= bits - 1) {
        ++count;
    }
    return count;
}

// count blank sides, each on its own line.
std::string blankSides(const char* blank, int count) {
    std::string sides;
    for (int i = 0; i < count; ++i) {
        sides += blank;
        sides += '\n';
    }
    return sides;
}

// A blank side, then text: the sheet that text would otherwise continue on
// is finished first.
std::string afterBlankSide(const char* blank, const std::string& text) {
    return "\n" + std::string(blank) + "\n" + text;
}

// Fits the page bits to a document with fewer pages than they ask for
// (excess = bits set - pages). Only the page bits change, so the blank
// cover bits stay whatever the document's length.
int reconcilePageBits(int bits, int excess, int pageCount) {
    if (excess == 3) {
        bits = kFrontPage1;
    } else if (excess == 2) {
        bits = pageCount == 1 ? kFrontPage1 : kFrontPageBits;
    } else if (excess == 1) {
        if (pageCount == 1) {
            bits = kFrontPage1;
        } else if (pageCount == 2) {
            bits &= ~kBackPageBits;
        } else {
            bits &= ~kBackPage1;
        }
    }
    // A one-page document is placed entirely by the start text, and so is a
    // two-page document whose pages both go on the front cover.
    if (pageCount == 1 || (pageCount == 2 && (bits & kFrontPageBits) == kFrontPageBits)) {
        bits = 0;
    }
    return bits;
}

}  // namespace

bool startCovers(OutputPass& pass, CoverState& cover) {
    JobSettings& settings = *pass.settings;
    int code = settings.covermodeCode > 0 ? settings.covermodeCode & kCoverBits : 0;
    settings.covermodeCode = code;
    if (code == 0) {
        return true;
    }
    const char* blank = blankSide(pass);
    const std::string& gamma = pass.gammaBlock;
    const bool duplex = twoSided(settings);
    const int pageCount = pageCountOf(settings);
    const bool frontPrinted = (code & kFrontPageBits) != 0;
    const bool backPrinted = (code & kBackPageBits) != 0;
    const bool backBoth = (code & kBackPageBits) == kBackPageBits;
    const bool bothWanted = settings.covermodeButtonState == kBothCoversWanted;
    const int coverSides = duplex ? 2 : 1;

    // 1. The start text. A front page bit wins over the blank front cover
    // bits: the cover medium then stays selected for the front cover's pages.
    std::string start;
    if ((code & (kBlankFrontBit | kBlankBackBit)) != 0 && !frontPrinted) {
        std::string front = settings.frontCoverStr;
        if (duplex) {
            front += std::string(blank) + "\n" + gamma + "\n";
        }
        settings.frontCoverStr = "\nsave\ncurrentpagedevice\n" + front + "setpagedevice\nrestore\n";
        start = settings.frontCoverStr + settings.cvmediaStr + "\n";
    } else if (frontPrinted) {
        // A back cover without pages gets its blank sides here, unless the
        // setup stage already gave them for the blank back cover bit.
        if (!backPrinted && bothWanted && (code & kBlankBackBit) == 0) {
            settings.backCoverStr += blankSides(blank, coverSides);
        }
        settings.frontCoverStr = "\nsave\ncurrentpagedevice\n" + settings.frontCoverStr + "\n";
        start = settings.frontCoverStr;
    } else if (bothWanted) {
        std::string front =
            "\n" + settings.frontCoverStr + "\n" + blankSides(blank, coverSides) + gamma + "\n";
        settings.frontCoverStr =
            "\nsave\ncurrentpagedevice\n" + front + "\nsetpagedevice\nrestore\n";
        start = settings.frontCoverStr + settings.cvmediaStr;
        if (!backPrinted) {
            settings.backCoverStr += blankSides(blank, coverSides);
        }
    }
    // Without front pages, a back cover that holds every page of the job
    // begins right here, and only here.
    const bool backAtStart =
        !frontPrinted && backPrinted && (pageCount == 1 || (pageCount == 2 && backBoth));
    if (backAtStart) {
        start += settings.backCoverStr;
    }
    if (!start.empty() && !writeBytes(pass.output, start.data(), start.size())) {
        return false;
    }

    // The front cover's sides: its pages, and the blank side its media text
    // ends with for a page on its second side only or a blank cover bit.
    const bool frontTextHasBlankSide =
        (code & kFrontPageBits) == kFrontPage2 || (code & (kBlankFrontBit | kBlankBackBit)) != 0;
    cover.frontCoverSides = bitCount(code & kFrontPageBits) + (frontTextHasBlankSide ? 1 : 0);

    // 2, 3. Pages on the covers, fitted to short documents.
    const int count = bitCount(code & kPageBits);
    cover.bodyPageCount = pageCount - count;
    code = (code & ~kPageBits) | reconcilePageBits(code & kPageBits, count - pageCount, pageCount);

    // 4. The blank back cover.
    const bool backHasPage = (code & kBackPageBits) != 0 || backAtStart;
    if ((code & kBlankFrontBit) != 0) {
        code &= ~kBlankFrontBit;
        if ((code & kBlankBackBit) != 0) {
            cover.blankBackPending = true;
            code &= ~kBlankBackBit;
        }
    } else if ((code & kBlankBackBit) != 0 || (bothWanted && !backHasPage)) {
        cover.blankBackPending = true;
        code &= ~kBlankBackBit;
    }

    // 5, 6.
    cover.backCoverPages = bitCount(code & kBackPageBits);
    if (backAtStart) {
        code &= ~kBackPageBits;
    }
    cover.frontPending = (code & kFrontPageBits) != 0;
    settings.covermodeCode = code;
    return true;
}

void endFrontCover(OutputPass& pass, CoverState& cover, const PageWindow& window,
                   OutputChunk& output) {
    JobSettings& settings = *pass.settings;
    int& code = settings.covermodeCode;
    if (!cover.frontPending) {
        return;
    }
    if ((code & kFrontPageBits) == 0) {
        cover.frontPending = false;
        return;
    }
    const long firstBodyPage = (code & kFrontPageBits) == kFrontPageBits ? 3 : 2;
    const long position = findPageMarker(window, firstBodyPage);
    if (!markerActionable(window, position)) {
        return;
    }
    settings.cvmediaStr = "\nsetpagedevice\n" + pass.gammaBlock + "\n" + settings.cvmediaStr + "\n";
    if (twoSided(settings) && cover.frontCoverSides % 2 == 1) {
        // The front cover's last sheet is printed on one side: its back stays blank.
        settings.cvmediaStr = afterBlankSide(blankSide(pass), settings.cvmediaStr);
    }
    // Before the line end that precedes the page comment.
    insertText(output, position - 1, InsertRank::kFrontCoverEnd, settings.cvmediaStr);
    cover.coverInsertedInChunk = true;
    for (int bit : {kFrontPage2, kFrontPage1}) {
        if ((code & bit) != 0) {
            code &= ~bit;
            ++cover.frontPagesUsed;
        }
    }
    cover.frontPending = false;
}

void startBackCover(OutputPass& pass, CoverState& cover, int parityBase, const PageWindow& window,
                    OutputChunk& output) {
    JobSettings& settings = *pass.settings;
    int& code = settings.covermodeCode;
    const bool duplex = twoSided(settings);
    const int bodyPagesSinceNewSheet = cover.bodyPageCount - parityBase;
    if ((code & kBackPageBits) != 0 && (!cover.frontPending || cover.blankBackPending)) {
        const int pageCount = pageCountOf(settings);
        const bool backBoth = (code & kBackPageBits) == kBackPageBits;
        const long firstBackPage = pageCount > 1 && backBoth ? pageCount - 1 : pageCount;
        const long position = findPageMarker(window, firstBackPage);
        if (!markerActionable(window, position)) {
            return;
        }
        if (duplex && bodyPagesSinceNewSheet > 0 && bodyPagesSinceNewSheet % 2 == 1) {
            // The last body sheet has a printed front only: its back stays blank.
            settings.backCoverStr = afterBlankSide(blankSide(pass), settings.backCoverStr);
        }
        insertText(output, position, InsertRank::kBackCover, settings.backCoverStr);
        cover.coverInsertedInChunk = true;
        code &= ~kBackPageBits;
    } else if ((code & kBackPageBits) == 0 && !cover.frontPending && cover.blankBackPending) {
        const long position = findTrailerMarker(window);
        if (!markerActionable(window, position)) {
            return;
        }
        if (duplex && bodyPagesSinceNewSheet % 2 != 0) {
            settings.backCoverStr = afterBlankSide(blankSide(pass), settings.backCoverStr);
        }
        insertText(output, position, InsertRank::kBackCover, settings.backCoverStr);
        cover.coverInsertedInChunk = true;
        cover.blankBackPending = false;
    }
}

bool coversPending(const JobSettings& settings, const CoverState& cover) {
    return settings.covermodeCode != 0 || cover.blankBackPending;
}
