#include "sheets/page_stream_scanner.h"

#include "sheets/sheet_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

// A front cover with page 1 and both covers wanted: the stream must end the
// front cover before page 2's comment (before the line end in front of it)
// and put the blank back cover before the trailer comment.
struct CoverJob {
    SheetJob job;
    std::string front;
    std::string back;
    explicit CoverJob(int pageCount) {
        job.covers(kFrontPage1, kBothCoversWanted, pageCount, false);
        front = job.settings->frontCoverStr;
        back = job.settings->backCoverStr;
    }
    // What the output must be for body.
    std::string expected(std::string body, const std::string& pageTwo,
                         const std::string& trailer = "%%Trailer") const {
        std::size_t trailerAt = body.rfind("\n" + trailer) + 1;
        body.insert(trailerAt, back + "showpage\n");
        std::size_t pageTwoAt = body.find("\n" + pageTwo);
        body.insert(pageTwoAt, "\nsetpagedevice\n\n \n");
        return "\nsave\ncurrentpagedevice\n" + front + "\n" + body;
    }
};

TEST(PageStreamScannerTest, JobShorterThanAChunk) {
    const std::string body = pagesBody(3);
    CoverJob cover(3);
    PageRun run = runPageStream(cover.job, body);
    EXPECT_EQ(run.outcome, StreamOutcome::kCompleted);
    EXPECT_EQ(run.output, cover.expected(body, "%%Page: 2 2"));
}

TEST(PageStreamScannerTest, MarkersAtEveryOffsetAroundChunkBoundaries) {
    // The first chunk is what the driver hands over (the page line the setup
    // stage held back and the bytes after it, so it may exceed one chunk);
    // the rest comes in chunks read from the spool file. Padding moves page
    // 2's comment and the trailer across both kinds of boundary, byte by byte.
    // A label as long as a DSC line allows must be seen whole too.
    const std::size_t kFirst = 4200;
    const std::string longLabel = "(" + std::string(kMaxDscLineLength - 14, 'L') + ")";
    for (const std::string& pageTwo : {std::string("%%Page: 2 2"), "%%Page: " + longLabel + " 2"}) {
        ASSERT_EQ(pageTwo.size() <= kMaxDscLineLength, true);
        for (std::size_t boundary : {kFirst, kFirst + kChunkReadSize}) {
            for (int shift = -20 - static_cast<int>(pageTwo.size()); shift <= 20; ++shift) {
                std::string page1 = "%%Page: 1 1\n";
                std::size_t pad = boundary + shift - page1.size() - 1;
                std::string body = page1 + std::string(pad, 'p') + "\n" + pageTwo + "\n" +
                                   std::string(pad, 'q') + "\nshowpage\n%%Trailer\n%%EOF\n";
                CoverJob cover(2);
                PageRun run = runPageStream(cover.job, body, kFirst);
                ASSERT_EQ(run.output, cover.expected(body, pageTwo))
                    << "boundary " << boundary << " shift " << shift << " " << pageTwo;
            }
        }
    }
}

TEST(PageStreamScannerTest, ShortTrailerAtTheJobsEnd) {
    // The trailer lies in the job's last bytes, in a chunk of its own or at
    // the end of a full one: the blank back cover still goes before it.
    // The job may even end with the trailer comment, without a line end.
    for (const std::string ending : {"\n%%Trailer\n%%EOF\n", "\n%%Trailer"}) {
        for (std::size_t tail : {0u, 1u, 5u, 20u, 38u, 39u, 40u}) {
            std::string page = "%%Page: 1 1\n%%Page: 2 2\n";
            std::string body = page +
                               std::string(2 * kChunkReadSize - page.size() - tail - 1, 'x') +
                               std::string(tail, 'z') + ending;
            CoverJob cover(2);
            PageRun run = runPageStream(cover.job, body);
            EXPECT_EQ(run.output, cover.expected(body, "%%Page: 2 2")) << tail << ending;
        }
    }
}

TEST(PageStreamScannerTest, EveryByteReachesTheOutput) {
    std::string binary;
    for (int i = 0; i < 256; ++i) {
        binary += static_cast<char>(i);
    }
    std::string body = "%%Page: 1 1\nimage\n" + binary + binary + "\n%%Page: 2 2\n" + binary +
                       std::string(9000, '\0') + "\nshowpage\n%%Trailer\n%%EOF\n";
    CoverJob cover(2);
    PageRun run = runPageStream(cover.job, body);
    EXPECT_EQ(run.output, cover.expected(body, "%%Page: 2 2"));
}

TEST(PageStreamScannerTest, PagesAreFoundByTheirOrdinal) {
    struct Case {
        std::string body;
        std::string pageTwo;  // the job's second page comment
    };
    const Case cases[] = {
        {"%%Page: (T-1) 1\nx\n%%Page: (T-2) 2\nx\n%%Trailer\n", "%%Page: (T-2) 2"},
        {"%%Page: (i) 1\nx\n%%Page: (ii) 2\r\nx\n%%Trailer\n", "%%Page: (ii) 2"},
        // Reverse order: labels count down, ordinals up.
        {"%%Page: 3 1\n%%Page: 2 3\n%%Page: 1 2\n%%Page: 2 2\n%%Trailer\n", "%%Page: 1 2"},
        // Page text and embedded documents hold no page comment of the job.
        {"%%Page: 1 1\n(\n%%Page: 1 12) show\n(%%Page: 2 2) show\n%%BeginDocument: x\n"
         "%%Page: 2 2\n%%Trailer\n%%EndDocument\n%%Page: 2 02\n%%Trailer\n",
         "%%Page: 2 02"},
        {"%%Page: 1 1\n%%Page: 2 20\n%%Page: 2 2\n%%Trailer\n", "%%Page: 2 2\n"},
    };
    for (const Case& c : cases) {
        CoverJob cover(2);
        PageRun run = runPageStream(cover.job, c.body);
        EXPECT_EQ(run.output, cover.expected(c.body, c.pageTwo)) << c.body;
    }
}

TEST(PageStreamScannerTest, MarkersBeforeAnEarlierStepsPlaceArePassed) {
    // The steps act in the order of the stream: a marker that comes before
    // the place where an earlier step acted is passed, whether or not the
    // two share a chunk, so the output does not depend on where the chunks
    // are cut. Here the blank back cover waits for the trailer after the
    // front cover's end, and the insert at page 3 for the page 3 comment
    // after the insert at page 2.
    const std::string pad(300, 'p');
    const std::string blankInsert =
        "save\ncurrentpagedevice\nM\nshowpage\nsetpagedevice\nrestore\n";
    const std::string coverBody = "%%Page: 1 1\n" + pad + "\n%%Trailer\n" + pad +
                                  "\n%%Page: 2 2\n" + pad + "\n%%Trailer\n%%EOF\n";
    const std::string insertBody = "%%Page: 1 1\n" + pad + "\n%%Page: 3 3\n" + pad +
                                   "\n%%Page: 2 2\n" + pad + "\n%%Page: 3 3\n" + pad +
                                   "\n%%Trailer\n%%EOF\n";
    const std::size_t firstPageThree = insertBody.find("%%Page: 3 3");
    auto insertJob = [] {
        auto job = std::make_unique<SheetJob>();
        job->settings->pageinsertCode = 0;
        job->settings->pimediaStr = "M";
        job->settings->jobTicket->pageCount = 4;
        copyText(job->settings->pageinsertValue, "2,3");
        return job;
    };
    const std::size_t coverTrailer = coverBody.find("%%Trailer");
    for (std::size_t cut = coverTrailer - 2; cut <= coverTrailer + 11; ++cut) {
        CoverJob cover(2);
        PageRun run = runPageStream(cover.job, coverBody, cut);
        EXPECT_EQ(run.output, cover.expected(coverBody, "%%Page: 2 2")) << cut;
    }
    const std::string whole = runPageStream(*insertJob(), insertBody).output;
    // Nothing before the first page 3 comment; a sheet before page 2's and
    // one before the second page 3 comment.
    EXPECT_EQ(whole.substr(0, firstPageThree), insertBody.substr(0, firstPageThree));
    EXPECT_NE(whole.find(blankInsert + "%%Page: 2 2"), std::string::npos);
    EXPECT_NE(whole.find(blankInsert + "%%Page: 3 3"), std::string::npos);
    for (std::size_t cut = firstPageThree - 2; cut <= firstPageThree + 13; ++cut) {
        EXPECT_EQ(runPageStream(*insertJob(), insertBody, cut).output, whole) << cut;
    }
    // The other way round: with a blank back cover still due, the printed
    // back cover need not wait for the front cover's end, and its page
    // comes first in the stream. It is selected there, in the same chunk as
    // the front cover's end or not.
    const std::string earlyBackBody = "%%Page: 1 1\n" + pad + "\n%%Page: 4 4\n" + pad +
                                      "\n%%Page: 2 2\n" + pad + "\n%%Trailer\n%%EOF\n";
    const std::size_t pageTwo = earlyBackBody.find("%%Page: 2 2");
    for (std::size_t cut = pageTwo - 2; cut <= pageTwo + 13; ++cut) {
        SheetJob job;
        job.covers(kFrontPage2 | kBlankBackBit | kBackPage2, 0, 4, false);
        const std::string back = job.settings->backCoverStr;
        const std::string output = runPageStream(job, earlyBackBody, cut).output;
        EXPECT_NE(output.find(back + "%%Page: 4 4"), std::string::npos) << cut;
        EXPECT_NE(output.find(back + "%%Trailer"), std::string::npos) << cut;
    }
}

TEST(PageStreamScannerTest, PrintedAndBlankBackCoverInOneChunkOrTwo) {
    // Blank covers and the last page on the back cover: the back cover goes
    // before the last page and a blank one before the trailer, whether the
    // two comments share a chunk or not.
    const int code = kBlankFrontBit | kBlankBackBit | kBackPage2;
    const std::string body = pagesBody(4);
    const std::size_t lastPage = body.find("%%Page: 4 4");
    for (std::size_t cut = lastPage; cut <= body.size(); ++cut) {
        SheetJob job;
        job.covers(code, 0, 4, false);
        const std::string back = job.settings->backCoverStr;
        PageRun run = runPageStream(job, body, cut);
        EXPECT_NE(run.output.find(back + "%%Page: 4 4"), std::string::npos) << cut;
        EXPECT_NE(run.output.find(back + "%%Trailer"), std::string::npos) << cut;
    }
}

TEST(PageStreamScannerTest, NothingAfterTheSetupSectionGetsNoSheet) {
    CoverJob cover(2);
    PageRun run = runPageStream(cover.job, "");
    EXPECT_EQ(run.outcome, StreamOutcome::kCompleted);
    EXPECT_EQ(run.output, "");
}

TEST(PageStreamScannerTest, ReadErrorIsReported) {
    std::string folder = makeScratchFolder("scanner-read");
    CoverJob cover(2);
    OutputPass& pass = *cover.job.pass;
    pass.spool = cupsFileOpenFd(open(folder.c_str(), O_RDONLY), "r");
    std::string outputPath = folder + "/out";
    pass.output = cupsFileOpen(outputPath.c_str(), "w");
    const std::string first = "%%Page: 1 1\n";
    EXPECT_EQ(processPages(pass, first.data(), first.size()), StreamOutcome::kReadFailed);
    cupsFileClose(pass.spool);
    cupsFileClose(pass.output);
    removeScratchFolder(folder);
}

TEST(PageStreamScannerTest, WriteErrorIsReported) {
    std::string folder = makeScratchFolder("scanner-write");
    std::string spoolPath = folder + "/spool";
    std::ofstream(spoolPath) << pagesBody(3);
    CoverJob cover(3);
    OutputPass& pass = *cover.job.pass;
    pass.spool = cupsFileOpen(spoolPath.c_str(), "r");
    pass.output = cupsFileOpen("/dev/full", "w");
    std::string first(100000, 'x');
    EXPECT_EQ(processPages(pass, first.data(), first.size()), StreamOutcome::kWriteFailed);
    cupsFileClose(pass.spool);
    cupsFileClose(pass.output);
    removeScratchFolder(folder);
}

}  // namespace
