// Insert and interleave sheets rendered by Ghostscript: which document page
// lands on which side, on which medium, and which sides are blank. Each
// medium is a page size of its own, so every side tells its medium.
#include "side_rendering.h"

#include "scratch_folder.h"
#include "sheets/sheet_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

const std::string kInsertMedium = "<</PageSize [500 700]>> setpagedevice";
const std::string kInterleaveMedium = "<</PageSize [400 400]>> setpagedevice";
const std::string kCoverMedium = "<</PageSize [420 595]>> setpagedevice\n";
const int kInsertHeight = 700;
const int kInterleaveHeight = 400;
const int kCoverHeight = 595;
const int kBodyHeight = 842;

class SheetRender : public testing::Test {
protected:
    void SetUp() override { folder_ = makeScratchFolder("sheet-render"); }
    void TearDown() override { removeScratchFolder(folder_); }

    // Renders the page stream of job over pages pages: one word per side,
    // "I", "T" or "C" for the insert, interleave or cover medium, then the
    // page number or "-" for a blank side.
    std::string sidesOf(SheetJob& job, int pages) {
        job.settings->jobTicket->pageCount = pages;
        job.settings->pimediaStr = kInsertMedium;
        job.settings->timediaStr = kInterleaveMedium;
        PageRun run = runPageStream(job, pagesBody(pages));
        EXPECT_EQ(run.outcome, StreamOutcome::kCompleted);
        const std::string path = folder_ + "/job.ps";
        {
            std::ofstream ps(path, std::ios::binary);
            ps << "%!PS-Adobe-3.0\n%%Pages: " << pages << "\n%%EndComments\n%%BeginProlog\n"
               << "%%EndProlog\n%%BeginSetup\n<</PageSize [595 842]>> setpagedevice\n"
               << "%%EndSetup\n"
               << run.output;
        }
        Rendering rendering = renderSides(path, folder_);
        EXPECT_TRUE(rendering.ok) << rendering.log << "\n" << run.output;
        std::string words;
        for (const RenderedSide& side : rendering.sides) {
            if (!words.empty()) words += ' ';
            if (side.height == kInsertHeight) words += 'I';
            if (side.height == kInterleaveHeight) words += 'T';
            if (side.height == kCoverHeight) words += 'C';
            if (side.height != kInsertHeight && side.height != kInterleaveHeight &&
                side.height != kCoverHeight && side.height != kBodyHeight) {
                words += '?';
            }
            words += side.blank() ? "-" : side.text.substr(side.text.rfind(' ') + 1);
        }
        return words;
    }

    std::string folder_;
};

// Each insert mode, one- and two-sided: the listed pages on the insert
// medium or after a blank insert sheet, and the blank sides that start
// every insert (and the body after it) on a fresh sheet.
TEST_F(SheetRender, InsertModes) {
    struct Case {
        int mode;
        bool duplex;
        int pages;
        const char* list;
        const char* sides;
    };
    const Case cases[] = {
        {0, false, 5, "2,4", "1 I- 2 3 I- 4 5"},
        {0, false, 5, "Custom.4,2", "1 I- 2 3 I- 4 5"},
        {0, true, 5, "2", "1 - I- I- 2 3 4 5"},
        {0, true, 5, "3", "1 2 I- I- 3 4 5"},
        {1, false, 5, "2", "1 I2 3 4 5"},
        {1, false, 5, "5", "1 2 3 4 I5"},
        {1, true, 5, "2,3", "1 - I2 I- I3 I- 4 5"},
        {2, false, 5, "3", "1 2 I- I3 4 5"},
        {2, false, 5, "2", "1 I- I2 3 4 5"},
        {2, true, 5, "2", "1 - I- I2 3 4 5"},
        {2, true, 5, "3", "1 2 I- I3 4 5"},
        {3, false, 5, "2", "1 I2 I3 4 5"},
        {3, true, 5, "3", "1 2 I3 I4 5"},
        {3, true, 5, "2", "1 - I2 I3 4 5"},
        {3, true, 6, "2,3,4", "1 - I2 I- I3 I- I4 I5 6"},
        {3, false, 6, "2,3,4", "1 I2 I3 I4 I5 6"},
        {3, true, 4, "4", "1 2 3 - I4 I-"},
        {3, false, 4, "4", "1 2 3 I4"},
    };
    for (const Case& c : cases) {
        SheetJob job;
        job.settings->pageinsertCode = c.mode;
        job.settings->duplexFlag = c.duplex ? 1 : 0;
        copyText(job.settings->pageinsertValue, c.list);
        EXPECT_EQ(sidesOf(job, c.pages), c.sides)
            << "mode " << c.mode << (c.duplex ? " two-sided" : " one-sided") << " list " << c.list;
    }
}

// An insert closed at the back cover's first page: the closing restores the
// body medium before the back cover selects its own, so the back cover's
// page prints on the cover medium. In two-sided jobs the body sheet before
// the back cover gets its blank back whether or not the insert is in the
// same chunk as the back cover.
TEST_F(SheetRender, InsertClosedWhereTheBackCoverBegins) {
    struct Case {
        int mode;
        bool duplex;
        const char* list;
        const char* sides;
    };
    const Case cases[] = {
        // The back cover with bit 0x04 alone begins with a blank side.
        {1, false, "4", "1 2 3 I4 C- C5"},
        {1, true, "4", "1 2 3 - I4 I- C- C5"},
        {1, true, "3", "1 2 I3 I- 4 - C- C5"},
        {2, false, "4", "1 2 3 I- I4 C- C5"},
        {3, true, "4", "1 2 3 - I4 I- C- C5"},
        {0, false, "5", "1 2 3 4 C- C5"},  // no insert sheet before a back-cover page
    };
    for (const Case& c : cases) {
        SheetJob job;
        job.covers(kBackPage1, 0, 5, c.duplex, kCoverMedium);
        job.settings->pageinsertCode = c.mode;
        copyText(job.settings->pageinsertValue, c.list);
        EXPECT_EQ(sidesOf(job, 5), c.sides)
            << "mode " << c.mode << (c.duplex ? " two-sided" : " one-sided") << " list " << c.list;
    }
}

// A page printed on the front cover gets no insert sheet; the body's pages
// are counted from the first page after the cover.
TEST_F(SheetRender, FrontCoverPagesGetNoInsert) {
    SheetJob job;
    job.covers(kFrontPage1, 0, 5, true, kCoverMedium);
    job.settings->pageinsertCode = 0;
    copyText(job.settings->pageinsertValue, "1,3");
    EXPECT_EQ(sidesOf(job, 5), "C1 C- 2 - I- I- 3 4 5");
}

TEST_F(SheetRender, Interleaving) {
    struct Case {
        int code;
        int pages;
        const char* sides;
    };
    const Case cases[] = {
        {1, 1, "1 T-"},           {1, 3, "1 T- 2 T- 3 T-"}, {7, 2, "1 T- 2 T-"},
        {2, 3, "1 T1 2 T2 3 T3"}, {-1, 2, "1 2"},
    };
    for (const Case& c : cases) {
        SheetJob job;
        job.settings->transparencyinterleavingCode = c.code;
        EXPECT_EQ(sidesOf(job, c.pages), c.sides) << "code " << c.code << ", " << c.pages;
    }
}

}  // namespace
