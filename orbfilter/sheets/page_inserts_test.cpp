#include "sheets/page_inserts.h"

#include "sheets/sheet_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PageInsertsTest, PageListParsing) {
    struct Case {
        const char* value;
        std::vector<long> pages;
    };
    const Case cases[] = {
        {"", {}},
        {"3", {3}},
        {"3,,5", {3, 5}},        // empty field
        {"a,4", {4}},            // a field without a number is skipped
        {"Custom.2,4", {2, 4}},  // CUPS's form of a typed value
        {"Custom.", {}},
        {"x Custom.2", {}},  // only a leading prefix is CUPS's
        {"2,Custom.4", {2}},
        {"5,3,1", {1, 3, 5}},                 // sorted
        {"4,4,2,4", {2, 4}},                  // each once
        {" 7, \t8 ,9x,10-2", {7, 8, 9, 10}},  // blanks before, anything after the digits
        {"+6", {6}},
        {"0,-3,2", {2}},  // out of range
        {"007", {7}},
        {"2147483647,2147483648,99999999999999999999", {2147483647}},
        {"1,2,3,4,5,6,7,8,9,10,11", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},   // ten kept
        {"11,10,9,8,7,6,5,4,3,2,1", {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},  // the first ten
        {"1,1,1,1,1,1,1,1,1,1,2", {1}},  // the first ten counted, then duplicates go
        {"x,1,2,3,4,5,6,7,8,9,y,10,11", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        InsertPageList list = parseInsertPages(c.value);
        EXPECT_EQ(std::vector<long>(list.pages, list.pages + list.count), c.pages) << c.value;
    }
    EXPECT_EQ(parseInsertPages(nullptr).count, 0);
}

TEST(PageInsertsTest, ModesOutsideTheFourAreNone) {
    EXPECT_EQ(insertModeOf(-1), InsertMode::kNone);
    EXPECT_EQ(insertModeOf(4), InsertMode::kNone);
    EXPECT_EQ(insertModeOf(0), InsertMode::kBlankSheet);
    EXPECT_EQ(insertModeOf(3), InsertMode::kBothSides);
}

// Where the insert step writes what in a job of pageCount pages whose page
// comments come in order, then its trailer: "P3: text" for the text before
// page 3, "T: text" before the trailer.
struct Stream {
    int mode = 0;
    bool twoSided = false;
    long pageCount = 0;
    const char* list = "";
    int backCoverPages = 0;
    long frontCoverPages = 0;
    long frontPagesUsed = 0;
};

std::vector<std::string> runInserts(const Stream& s) {
    JobSettings settings;
    settings.jobTicket = std::make_unique<JobTicket>();
    settings.jobTicket->pageCount = static_cast<int>(s.pageCount);
    settings.pageinsertCode = s.mode;
    settings.duplexFlag = s.twoSided ? 1 : 0;
    settings.pimediaStr = "M";
    copyText(settings.pageinsertValue, s.list);
    const InsertJob job = makeInsertJob(settings, "G", "showpage");
    InsertState state = startInserts(settings);
    state.backCoverPages = s.backCoverPages;
    int parityBase = 0;
    std::vector<std::string> placed;
    for (long page = 1; page <= s.pageCount + 1; ++page) {
        const bool trailer = page > s.pageCount;
        std::string text;
        // Several actions can share one marker; a marker the step does not
        // wait for gets nothing.
        for (int guard = 0; guard < 2 * kMaxInsertPages; ++guard) {
            SheetMarker marker = insertMarker(job, state, s.frontCoverPages);
            const bool here = trailer
                                  ? marker.kind == SheetMarker::Kind::kTrailer
                                  : marker.kind == SheetMarker::Kind::kPage && marker.page == page;
            if (!here) {
                break;
            }
            text += insertAtMarker(job, state, parityBase, s.frontPagesUsed);
        }
        if (!text.empty()) {
            placed.push_back((trailer ? std::string("T") : "P" + std::to_string(page)) + ": " +
                             text);
        }
    }
    return placed;
}

// A job's stream and what the insert step places in it.
struct Placement {
    const char* name;
    Stream stream;
    std::vector<std::string> placed;
};

template <std::size_t N>
void expectPlacements(const Placement (&cases)[N]) {
    for (const Placement& c : cases) {
        EXPECT_EQ(runInserts(c.stream), c.placed) << c.name;
    }
}

// The exact fragments of each mode. The insert medium is "M", the gamma
// block "G", a blank side "showpage".
TEST(PageInsertsTest, FragmentsOfEachMode) {
    const Placement cases[] = {
        {"blank sheet, one-sided, page 1",
         {0, false, 4, "1"},
         {"P1: save\ncurrentpagedevice\nM\nshowpage\nsetpagedevice\nrestore\n"}},
        {"blank sheet, two-sided, page 2: odd, the body sheet gets a blank back",
         {0, true, 4, "2,4"},
         {"P2: showpage\nsave\ncurrentpagedevice\nM\nshowpage\nshowpage\nsetpagedevice\nrestore\n",
          // parityBase 1: pages 2 and 3 fill a sheet, page 4 starts one.
          "P4: save\ncurrentpagedevice\nM\nshowpage\nshowpage\nsetpagedevice\nrestore\n"}},
        {"blank sheet, two-sided, page 1: even",
         {0, true, 4, "1"},
         {"P1: save\ncurrentpagedevice\nM\nshowpage\nshowpage\nsetpagedevice\nrestore\n"}},
        {"page on sheet, one-sided",
         {1, false, 4, "2"},
         {"P2: save\ncurrentpagedevice\nM\nG\n\n", "P3: \nsetpagedevice\nrestore\n"}},
        {"page on sheet, one-sided, last page closes before the trailer",
         {1, false, 4, "4"},
         {"P4: save\ncurrentpagedevice\nM\nG\n\n", "T: \nsetpagedevice\nrestore\n"}},
        {"page on sheet, two-sided, odd",
         {1, true, 4, "2"},
         {"P2: showpage\nsave\ncurrentpagedevice\nM\nG\n\n",
          "P3: \nshowpage\nsetpagedevice\nrestore\n"}},
        // A closing and an opening at one marker; the media text does not grow.
        {"page on sheet, two-sided, pages 3 and 4",
         {1, true, 5, "3,4"},
         {"P3: save\ncurrentpagedevice\nM\nG\n\n",
          "P4: \nshowpage\nsetpagedevice\nrestore\nsave\ncurrentpagedevice\nM\nG\n\n",
          "P5: \nshowpage\nsetpagedevice\nrestore\n"}},
        {"blank side then page, one-sided: no body blank side",
         {2, false, 4, "3"},
         {"P3: save\ncurrentpagedevice\nM\nshowpage\nG\n", "P4: \nsetpagedevice\nrestore\n"}},
        {"blank side then page, one-sided, page 2",
         {2, false, 4, "2"},
         {"P2: save\ncurrentpagedevice\nM\nshowpage\nG\n", "P3: \nsetpagedevice\nrestore\n"}},
        {"blank side then page, two-sided, odd",
         {2, true, 4, "2"},
         {"P2: showpage\nsave\ncurrentpagedevice\nM\nshowpage\nG\n",
          "P3: \nsetpagedevice\nrestore\n"}},
        {"blank side then page, two-sided, even",
         {2, true, 4, "1"},
         {"P1: save\ncurrentpagedevice\nM\nshowpage\nG\n", "P2: \nsetpagedevice\nrestore\n"}},
        {"both sides, two-sided, page 3 of ten: pages 3 and 4 on the sheet",
         {3, true, 10, "3"},
         {"P3: save\ncurrentpagedevice\nM\nG\n\n", "P5: \nsetpagedevice\nrestore\n"}},
        {"both sides, two-sided, pages 3, 4, 5",
         {3, true, 10, "3,4,5"},
         {"P3: save\ncurrentpagedevice\nM\nG\n\n",
          "P4: \nshowpage\nsetpagedevice\nrestore\nsave\ncurrentpagedevice\nM\nG\n\n",
          "P5: showpage\nsetpagedevice\nrestore\nsave\ncurrentpagedevice\nM\nG\n\n",
          "P7: \nsetpagedevice\nrestore\n"}},
        {"both sides, one-sided, pages 3, 4, 5: no blank sides",
         {3, false, 10, "3,4,5"},
         {"P3: save\ncurrentpagedevice\nM\nG\n\n",
          "P4: \nsetpagedevice\nrestore\nsave\ncurrentpagedevice\nM\nG\n\n",
          "P5: setpagedevice\nrestore\nsave\ncurrentpagedevice\nM\nG\n\n",
          "P7: \nsetpagedevice\nrestore\n"}},
        {"both sides, two-sided, page 2: odd",
         {3, true, 5, "2"},
         {"P2: showpage\nsave\ncurrentpagedevice\nM\nG\n\n", "P4: \nsetpagedevice\nrestore\n"}},
        {"both sides, one-sided, page 2",
         {3, false, 5, "2"},
         {"P2: save\ncurrentpagedevice\nM\nG\n\n", "P4: \nsetpagedevice\nrestore\n"}},
        {"both sides, two-sided, last page alone, closed before the trailer",
         {3, true, 4, "4"},
         {"P4: showpage\nsave\ncurrentpagedevice\nM\nG\n\n",
          "T: \nshowpage\nsetpagedevice\nrestore\n"}},
        {"both sides, one-sided, last page",
         {3, false, 4, "4"},
         {"P4: save\ncurrentpagedevice\nM\nG\n\n", "T: \nsetpagedevice\nrestore\n"}},
        {"both sides, next-to-last page holds the last one too",
         {3, false, 4, "3"},
         {"P3: save\ncurrentpagedevice\nM\nG\n\n", "T: \nsetpagedevice\nrestore\n"}},
        // The list's last entry: the look at the entry after it stays in the list.
        {"both sides, ten listed pages",
         {3, true, 12, "1,2,3,4,5,6,7,8,9,10"},
         {"P1: save\ncurrentpagedevice\nM\nG\n\n",
          "P2: \nshowpage\nsetpagedevice\nrestore\nsave\ncurrentpagedevice\nM\nG\n\n",
          "P3: showpage\nsetpagedevice\nrestore\nsave\ncurrentpagedevice\nM\nG\n\n",
          "P4: \nshowpage\nsetpagedevice\nrestore\nsave\ncurrentpagedevice\nM\nG\n\n",
          "P5: showpage\nsetpagedevice\nrestore\nsave\ncurrentpagedevice\nM\nG\n\n",
          "P6: \nshowpage\nsetpagedevice\nrestore\nsave\ncurrentpagedevice\nM\nG\n\n",
          "P7: showpage\nsetpagedevice\nrestore\nsave\ncurrentpagedevice\nM\nG\n\n",
          "P8: \nshowpage\nsetpagedevice\nrestore\nsave\ncurrentpagedevice\nM\nG\n\n",
          "P9: showpage\nsetpagedevice\nrestore\nsave\ncurrentpagedevice\nM\nG\n\n",
          // Page 10 is opened at the marker where page 9's sheet closes, and
          // takes page 11 with it.
          "P10: \nshowpage\nsetpagedevice\nrestore\nsave\ncurrentpagedevice\nM\nG\n\n",
          "P12: \nsetpagedevice\nrestore\n"}},
    };
    expectPlacements(cases);
}

// Inserts act on body pages only: not on pages printed on the front cover,
// and no sheet is opened at a back-cover page (one that is open is closed
// there).
TEST(PageInsertsTest, CoverPagesGetNoInsert) {
    const Placement cases[] = {
        {"back cover pages 9 and 10: page 9 gets nothing", {0, false, 10, "9", 2}, {}},
        {"page 8 is the last body page",
         {0, false, 10, "8", 2},
         {"P8: save\ncurrentpagedevice\nM\nshowpage\nsetpagedevice\nrestore\n"}},
        {"an open insert is closed at the back cover's first page",
         {1, false, 10, "8", 2},
         {"P8: save\ncurrentpagedevice\nM\nG\n\n", "P9: \nsetpagedevice\nrestore\n"}},
        {"both sides before the back cover: the last body page alone",
         {3, true, 10, "8", 2},
         {"P8: showpage\nsave\ncurrentpagedevice\nM\nG\n\n",
          "P9: \nshowpage\nsetpagedevice\nrestore\n"}},
        {"page 1 on the front cover is passed over",
         {0, true, 6, "1,3", 0, 1, 1},
         // Page 3 is body page 2: the back of page 2's sheet is filled.
         {"P3: "
          "showpage\nsave\ncurrentpagedevice\nM\nshowpage\nshowpage\nsetpagedevice\nrestore\n"}},
        {"both front cover pages passed over", {1, false, 6, "1,2", 0, 2, 2}, {}},
        // Pages 2, 3 and 4 listed, page 5 on the back cover: page 3's sheet
        // is closed at page 4 and no sheet stays open on the back cover.
        {"both sides, no sheet reopened for a back-cover page",
         {3, true, 5, "2,3,4", 2},
         {"P2: showpage\nsave\ncurrentpagedevice\nM\nG\n\n",
          "P3: \nshowpage\nsetpagedevice\nrestore\nsave\ncurrentpagedevice\nM\nG\n\n",
          "P4: \nshowpage\nsetpagedevice\nrestore\n"}},
        {"both sides, reopened when the page is a body page",
         {3, true, 5, "2,3,4", 1},
         {"P2: showpage\nsave\ncurrentpagedevice\nM\nG\n\n",
          "P3: \nshowpage\nsetpagedevice\nrestore\nsave\ncurrentpagedevice\nM\nG\n\n",
          "P4: showpage\nsetpagedevice\nrestore\nsave\ncurrentpagedevice\nM\nG\n\n",
          "P5: \nshowpage\nsetpagedevice\nrestore\n"}},
        {"no insert mode", {4, false, 5, "2"}, {}},
        {"an empty list", {1, false, 5, ""}, {}},
        {"a page beyond the job", {0, false, 5, "6"}, {}},
    };
    expectPlacements(cases);
}

// The media text of the printing modes is the composed text, one line feed,
// the gamma block and one line feed, however long the texts are and however
// many sheets the job has.
TEST(PageInsertsTest, LongMediaTextsAreKeptWhole) {
    JobSettings settings;
    settings.jobTicket = std::make_unique<JobTicket>();
    settings.jobTicket->pageCount = 30;
    settings.pageinsertCode = 1;
    settings.pimediaStr = std::string(3 * kSettingTextSize, 'm');
    copyText(settings.pageinsertValue, "1,3,5,7,9,11,13,15,17,19");
    const std::string gamma(kSettingTextSize, 'g');
    const InsertJob job = makeInsertJob(settings, gamma, "showpage");
    InsertState state = startInserts(settings);
    int parityBase = 0;
    const std::string opening =
        "save\ncurrentpagedevice\n" + settings.pimediaStr + "\n" + gamma + "\n\n";
    for (int sheet = 0; sheet < kMaxInsertPages; ++sheet) {
        ASSERT_EQ(insertMarker(job, state, 0).page, 2 * sheet + 1);
        EXPECT_EQ(insertAtMarker(job, state, parityBase, 0), opening);
        ASSERT_EQ(insertMarker(job, state, 0).page, 2 * sheet + 2);
        EXPECT_EQ(insertAtMarker(job, state, parityBase, 0), "\nsetpagedevice\nrestore\n");
    }
    EXPECT_EQ(insertMarker(job, state, 0).kind, SheetMarker::Kind::kNone);
}

}  // namespace

// The whole page stream: exact output, wherever the chunk boundaries fall.
namespace {

// parts[i] is a page (from its comment on) or the trailer; inserted[i] the
// text expected right before it. A padding line before the pages moves
// every marker across the boundaries of the chunks read from the spool file.
void expectAtEveryBoundary(SheetJob& job, const std::vector<std::string>& parts,
                           const std::vector<std::string>& inserted, const char* name) {
    ASSERT_EQ(parts.size(), inserted.size());
    const std::size_t firstLength = 100;
    for (std::size_t pad = 0; pad < 150; ++pad) {
        std::string body = std::string(kChunkReadSize - 100 + pad, '%') + "\n";
        std::string expected = body;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            body += parts[i];
            expected += inserted[i] + parts[i];
        }
        const int savedCode = job.settings->covermodeCode;
        PageRun run = runPageStream(job, body, firstLength);
        job.settings->covermodeCode = savedCode;
        ASSERT_EQ(run.outcome, StreamOutcome::kCompleted);
        if (run.output != expected) {
            ADD_FAILURE() << name << ": padding " << pad;
            return;
        }
    }
}

std::string pageText(int page, std::size_t length) {
    return "%%Page: " + std::to_string(page) + " " + std::to_string(page) + "\n" +
           std::string(length, 'x') + "\nshowpage\n";
}

TEST(PageInsertsStreamTest, SheetsAtTheirMarkersWhereverChunksEnd) {
    struct Case {
        const char* name;
        int mode;
        bool duplex;
        const char* list;
        std::vector<std::size_t> pageLengths;  // pages 1, 2, ...
        std::vector<std::string> inserted;     // before each page, then before the trailer
    };
    const std::string open = "save\ncurrentpagedevice\nM\n\n\n";
    const std::string close = "\nsetpagedevice\nrestore\n";
    const Case cases[] = {
        // The closing of a two-page insert sheet is the same whether or not
        // it lies in the chunk of its opening (page 4 is longer than a chunk).
        {"both sides, page 3",
         3,
         true,
         "3",
         {10, 10, 10, 5000, 10, 10},
         {"", "", open, "", close, "", ""}},
        // A sheet with one page gets its blank back, also a chunk later.
        {"both sides, pages 3 and 4",
         3,
         true,
         "3,4",
         {10, 10, 5000, 10, 10, 10},
         {"", "", open, "\nshowpage" + close + open, "", close, ""}},
        {"both sides, pages 3 and 5",
         3,
         true,
         "3,5",
         {10, 10, 10, 5000, 10, 10, 10},
         {"", "", open, "", close + open, "", close, ""}},
        {"page on sheet, one-sided, short pages",
         1,
         false,
         "2,3,5",
         {10, 10, 10, 10, 10},
         {"", open, close + open, close, open, close}},
        {"blank sheets, two-sided",
         0,
         true,
         "1,4",
         {30, 30, 30, 30},
         {"save\ncurrentpagedevice\nM\nshowpage\nshowpage\nsetpagedevice\nrestore\n", "", "",
          "showpage\nsave\ncurrentpagedevice\nM\nshowpage\nshowpage\nsetpagedevice\nrestore\n",
          ""}},
    };
    for (const Case& c : cases) {
        SheetJob job;
        job.settings->pageinsertCode = c.mode;
        job.settings->duplexFlag = c.duplex ? 1 : 0;
        job.settings->pimediaStr = "M";
        job.settings->jobTicket->pageCount = static_cast<int>(c.pageLengths.size());
        copyText(job.settings->pageinsertValue, c.list);
        std::vector<std::string> parts;
        for (std::size_t i = 0; i < c.pageLengths.size(); ++i) {
            parts.push_back(pageText(static_cast<int>(i + 1), c.pageLengths[i]));
        }
        parts.push_back("%%Trailer\n%%EOF\n");
        expectAtEveryBoundary(job, parts, c.inserted, c.name);
    }
}

}  // namespace
