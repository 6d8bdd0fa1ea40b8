#include "sheets/interleave_sheets.h"

#include "dsc_comments.h"
#include "scratch_folder.h"
#include "sheets/sheet_test_support.h"
#include "sheets/tmpdir_override.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(InterleaveSheetsTest, Modes) {
    struct Case {
        int code;
        InterleaveMode mode;
    };
    const Case cases[] = {
        {0, InterleaveMode::kOff},        {-1, InterleaveMode::kOff},
        {-2, InterleaveMode::kOff},       {1, InterleaveMode::kBlankSheet},
        {2, InterleaveMode::kPageCopy},   {3, InterleaveMode::kBlankSheet},
        {7, InterleaveMode::kBlankSheet},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(interleaveModeOf(c.code), c.mode) << c.code;
    }
}

// Interleaving with covers or inserts is off for the whole job, and says so.
TEST(InterleaveSheetsTest, OffWithCoversOrInserts) {
    struct Case {
        int interleave;
        int cover;
        int insert;
        InterleaveMode mode;
        bool message;
    };
    const Case cases[] = {
        {1, 0, -1, InterleaveMode::kBlankSheet, false},
        {2, 0, -1, InterleaveMode::kPageCopy, false},
        {1, 1, -1, InterleaveMode::kOff, true},
        {2, 32, -1, InterleaveMode::kOff, true},
        {1, 0, 0, InterleaveMode::kOff, true},
        {2, 0, 3, InterleaveMode::kOff, true},
        {1, 0, 4, InterleaveMode::kBlankSheet, false},  // no insert mode
        {0, 1, 0, InterleaveMode::kOff, false},
        {-1, 1, 0, InterleaveMode::kOff, false},
        {1, -1, -1, InterleaveMode::kBlankSheet, false},  // no cover code
        {1, 64, -1, InterleaveMode::kBlankSheet, false},  // no cover bit
    };
    for (const Case& c : cases) {
        JobSettings settings;
        settings.transparencyinterleavingCode = c.interleave;
        settings.covermodeCode = c.cover;
        settings.pageinsertCode = c.insert;
        std::FILE* messages = std::tmpfile();
        ASSERT_NE(messages, nullptr);
        EXPECT_EQ(chooseInterleaveMode(settings, messages), c.mode) << c.interleave << c.cover;
        std::string said(256, '\0');
        std::rewind(messages);
        said.resize(std::fread(said.data(), 1, said.size(), messages));
        std::fclose(messages);
        EXPECT_EQ(said, c.message ? kInterleaveOffMessage : "") << c.interleave << c.cover;
    }
}

// A media text of any length goes whole into the sheet and the copy's
// opening; the blank side is the job's.
TEST(InterleaveSheetsTest, LongMediaTextsAreKeptWhole) {
    JobSettings settings;
    settings.jobTicket = std::make_unique<JobTicket>();
    settings.timediaStr = std::string(3 * kSettingTextSize, 't');
    InterleaveState state;
    startInterleave(state, InterleaveMode::kBlankSheet, settings, "ESPshowpage");
    EXPECT_TRUE(state.sheet == "save\ncurrentpagedevice\n" + settings.timediaStr +
                                   "\nESPshowpage\nsetpagedevice\nrestore\n");
    EXPECT_TRUE(state.copyOpening == "save\ncurrentpagedevice\n" + settings.timediaStr + "\n");
}

class InterleaveRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = makeScratchFolder("interleave");
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { removeScratchFolder(folder_); }

    // Runs the step over the job line by line, as the page stream scanner
    // does with its markers, and returns what it wrote.
    std::string run(const std::string& job, int code, long pageCount,
                    std::size_t memoryLimit = kPageCopyMemoryLimit) {
        JobSettings settings;
        settings.jobTicket = std::make_unique<JobTicket>();
        settings.jobTicket->pageCount = static_cast<int>(pageCount);
        settings.transparencyinterleavingCode = code;
        settings.timediaStr = "T";
        InterleaveState state;
        state.copy.memoryLimit = memoryLimit;
        startInterleave(state, interleaveModeOf(code), settings, "showpage");
        const std::string path = folder_ + "/out";
        cups_file_t* out = cupsFileOpen(path.c_str(), "w");
        EXPECT_NE(out, nullptr);
        std::size_t start = 0;
        while (start < job.size()) {
            std::size_t end = job.find('\n', start);
            end = end == std::string::npos ? job.size() : end + 1;
            const char* line = job.data() + start;
            const std::size_t length = end - start;
            const SheetMarker marker = interleaveMarker(state);
            const bool awaited =
                (marker.kind == SheetMarker::Kind::kPage &&
                 pageCommentOrdinal(line, length) == marker.page) ||
                (marker.kind == SheetMarker::Kind::kTrailer && isTrailerComment(line, length));
            // The copy of page 1 begins at its comment.
            if (state.currentPage == 1 && pageCommentOrdinal(line, length) == 1) {
                beginPageCopy(state);
            }
            if (awaited) {
                EXPECT_TRUE(interleaveAtMarker(state, out));
            }
            EXPECT_TRUE(interleavePass(state, line, length, out));
            start = end;
        }
        cupsFileClose(out);
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string folder_;
};

const char* const kSheet = "save\ncurrentpagedevice\nT\nshowpage\nsetpagedevice\nrestore\n";

TEST_F(InterleaveRunTest, BlankSheets) {
    struct Case {
        const char* name;
        std::string job;
        long pageCount;
        std::string expected;
    };
    const std::string s = kSheet;
    const Case cases[] = {
        {"one page: the sheet before the trailer", "%%Page: 1 1\np1\n%%Trailer\n%%EOF\n", 1,
         "%%Page: 1 1\np1\n" + s + "%%Trailer\n%%EOF\n"},
        {"three pages", "%%Page: 1 1\np1\n%%Page: 2 2\np2\n%%Page: 3 3\np3\n%%Trailer\n", 3,
         "%%Page: 1 1\np1\n" + s + "%%Page: 2 2\np2\n" + s + "%%Page: 3 3\np3\n" + s +
             "%%Trailer\n"},
        {"labelled pages", "%%Page: (i) 1\np1\n%%Page: (ii) 2\np2\n%%Trailer\n", 2,
         "%%Page: (i) 1\np1\n" + s + "%%Page: (ii) 2\np2\n" + s + "%%Trailer\n"},
        {"no trailer: the last page gets no sheet", "%%Page: 1 1\np1\n%%Page: 2 2\np2\n", 2,
         "%%Page: 1 1\np1\n" + s + "%%Page: 2 2\np2\n"},
        {"a second trailer gets nothing", "%%Page: 1 1\n%%Trailer\n%%Trailer\n", 1,
         "%%Page: 1 1\n" + s + "%%Trailer\n%%Trailer\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.job, 1, c.pageCount), c.expected) << c.name;
    }
}

TEST_F(InterleaveRunTest, PageCopies) {
    const std::string prefix = "%!PS\n%%EndSetup\n";
    const std::string page1 = "%%Page: 1 1\n(one) show showpage\n";
    const std::string page2 = "%%Page: 2 2\n(two) show showpage\n";
    const std::string trailer = "%%Trailer\n%%EOF\n";
    auto copy = [](const std::string& page) {
        return "save\ncurrentpagedevice\nT\n" + page + "\nsetpagedevice\nrestore\n";
    };
    const std::string job = prefix + page1 + page2 + trailer;
    const std::string expected = prefix + page1 + copy(page1) + page2 + copy(page2) + trailer;
    EXPECT_EQ(run(job, 2, 2), expected);

    // A page of several megabytes goes through the temporary file; the
    // output is the same.
    std::string big = "%%Page: 1 1\n";
    while (big.size() < 3 * 4096) {
        big += "0123456789abcdef0123456789abcdef\n";
    }
    EXPECT_TRUE(run(prefix + big + page2 + trailer, 2, 2, 1000) ==
                prefix + big + copy(big) + page2 + copy(page2) + trailer);
}

}  // namespace

// The whole page stream: exact output, wherever the chunk boundaries fall.
namespace {

std::string pageText(int page, std::size_t length) {
    return "%%Page: " + std::to_string(page) + " " + std::to_string(page) + "\n" +
           std::string(length, 'x') + "\nshowpage\n";
}

std::string copyOf(const std::string& page) {
    return "save\ncurrentpagedevice\nT\n" + page + kInterleaveCopyClosing;
}

// A padding line (a comment, no page of its own) moves every marker across
// the boundaries of the chunks, byte by byte; pages holds each page's
// length. Blank sheets follow every page, or the page's copy does.
void expectInterleavedAtEveryBoundary(int code, const std::vector<std::size_t>& pages,
                                      std::size_t firstLength) {
    const std::string sheet = "save\ncurrentpagedevice\nT\nshowpage\nsetpagedevice\nrestore\n";
    for (std::size_t pad = 0; pad < 160; ++pad) {
        const std::string head = "%" + std::string(kChunkReadSize - 120 + pad, 'p') + "\n";
        std::string body = head;
        std::string expected = head;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const std::string page = pageText(static_cast<int>(i + 1), pages[i]);
            body += page;
            expected += page + (code == 2 ? copyOf(page) : sheet);
        }
        body += "%%Trailer\n%%EOF\n";
        expected += "%%Trailer\n%%EOF\n";
        SheetJob job;
        job.settings->transparencyinterleavingCode = code;
        job.settings->timediaStr = "T";
        job.settings->jobTicket->pageCount = static_cast<int>(pages.size());
        PageRun run = runPageStream(job, body, firstLength);
        ASSERT_EQ(run.outcome, StreamOutcome::kCompleted);
        if (run.output != expected) {
            ADD_FAILURE() << "code " << code << ", first chunk " << firstLength << ", padding "
                          << pad;
            return;
        }
    }
}

// Blank sheets and page copies: short pages several to a chunk, a page
// longer than a chunk, markers across the boundaries; page 1 in the first
// chunk or in a later one.
TEST(InterleaveStreamTest, SheetsAfterEveryPageWhereverChunksEnd) {
    for (int code : {1, 2}) {
        for (std::size_t firstLength : {std::size_t{100}, kChunkReadSize + 200}) {
            expectInterleavedAtEveryBoundary(code, {10, 10, 5000, 10, 10}, firstLength);
        }
    }
    expectInterleavedAtEveryBoundary(1, {3}, 50);
    expectInterleavedAtEveryBoundary(2, {3}, 50);
}

// Comments of an embedded document are not the job's pages.
TEST(InterleaveStreamTest, EmbeddedDocumentPagesAreNotTheJobs) {
    const std::string page1 =
        "%%Page: 1 1\n%%BeginDocument: inner\n%%Page: 2 2\n%%Trailer\n"
        "%%EndDocument\nshowpage\n";
    const std::string page2 = "%%Page: (two) 2\nshowpage\n";
    SheetJob job;
    job.settings->transparencyinterleavingCode = 2;
    job.settings->timediaStr = "T";
    job.settings->jobTicket->pageCount = 2;
    PageRun run = runPageStream(job, page1 + page2 + "%%Trailer\n");
    EXPECT_EQ(run.output, page1 + copyOf(page1) + page2 + copyOf(page2) + "%%Trailer\n");
}

// Page 1's comment after page 2's does not begin page 1's copy: the copy
// begins at the start of the page stream, wherever the chunks end.
TEST(InterleaveStreamTest, PageOneCommentAfterPageTwosBeginsNoCopy) {
    const std::string page1 = "%%Page: (two) 2\nshowpage\n";
    const std::string page2 = "%%Page: 1 1\nshowpage\n";
    const std::string body = page1 + page2;
    for (std::size_t firstLength = 0; firstLength <= body.size(); ++firstLength) {
        SheetJob job;
        job.settings->transparencyinterleavingCode = 2;
        job.settings->timediaStr = "T";
        job.settings->jobTicket->pageCount = 2;
        PageRun run = runPageStream(job, body, firstLength);
        EXPECT_EQ(run.output, copyOf("") + page1 + page2) << firstLength;
    }
}

// A page far larger than the copy's memory goes through a nameless
// temporary file: printed twice, nothing left behind.
TEST(InterleaveStreamTest, HugePageIsCopiedThroughAFile) {
    const std::string folder = makeScratchFolder("interleave-huge");
    ASSERT_FALSE(folder.empty());
    auto tmpdir = std::make_unique<TmpdirOverride>(folder);
    const std::string page1 = pageText(1, kPageCopyMemoryLimit + kChunkSize + 3);
    const std::string page2 = pageText(2, 10);
    SheetJob job;
    job.settings->transparencyinterleavingCode = 2;
    job.settings->timediaStr = "T";
    job.settings->jobTicket->pageCount = 2;
    PageRun run = runPageStream(job, page1 + page2 + "%%Trailer\n");
    EXPECT_TRUE(run.output == page1 + copyOf(page1) + page2 + copyOf(page2) + "%%Trailer\n");
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    tmpdir.reset();
    removeScratchFolder(folder);
}

}  // namespace
