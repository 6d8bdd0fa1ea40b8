// Covers on jobs that real producers made and the CUPS PostScript chain
// passed on (their page comments as those programs write them, labelled or
// not): the cover texts placed by the page stream, rendered by Ghostscript.
#include "side_rendering.h"

#include "scratch_folder.h"
#include "sheets/sheet_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The cover medium is a smaller page size than the body's.
const std::string kCoverMedium = "<</PageSize [420 595]>> setpagedevice\n";
const int kCoverHeight = 595;

struct Producer {
    const char* name;
    // Its pages set their own page size, which the test's cover medium is
    // told by: the medium of its sides is then not known.
    bool sizesItsPages;
};
const Producer kProducers[] = {
    {"groff", false}, {"enscript", false}, {"ps2write", true}, {"poppler", true}, {"cairo", true},
};

std::string withoutMedia(std::string sides) {
    sides.erase(std::remove(sides.begin(), sides.end(), 'C'), sides.end());
    return sides;
}

std::string jobsFolder() {
    const char* folder = std::getenv("ORBFILTER_JOBS");
    return folder != nullptr ? folder : "";
}

// The job's page count: the last "%%Pages:" comment.
int pagesOf(const std::string& job) {
    std::size_t at = job.rfind("\n%%Pages: ");
    return at == std::string::npos ? 0 : std::atoi(job.c_str() + at + 10);
}

// A page is known by the start of its text, blanks collapsed: the text
// layout of a page printed on the smaller cover medium differs in spacing.
std::string pageKey(const std::string& text) {
    const std::size_t kKeyLength = 80;
    std::string key;
    for (char c : text) {
        bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (blank && (key.empty() || key.back() == ' ')) continue;
        key += blank ? ' ' : c;
        if (key.size() == kKeyLength) break;
    }
    return key;
}

class ProducerCovers : public testing::Test {
protected:
    void SetUp() override {
        folder_ = makeScratchFolder("producer-covers");
        if (jobsFolder().empty()) GTEST_SKIP() << "ORBFILTER_JOBS names no job folder";
    }
    void TearDown() override { removeScratchFolder(folder_); }

    Rendering render(const std::string& job) {
        std::string path = folder_ + "/job.ps";
        std::ofstream(path, std::ios::binary) << job;
        return renderSides(path, folder_);
    }
    std::string folder_;
};

struct CoverCase {
    const char* name;
    int code;
    int button;
    bool duplex;
    // The sides: the document's pages in order ("P") and blank sides ("-"),
    // "C" before those on the cover medium.
    const char* sides;
};

const CoverCase kCases[] = {
    {"blank front cover", kBlankFrontBit, 0, false, "C- P P P"},
    {"printed front cover", kFrontPage1, 0, false, "CP P P"},
    {"printed front and blank back cover", kFrontPage1, kBothCoversWanted, false, "CP P P C-"},
    {"two-sided front and blank back cover", kFrontPage1, kBothCoversWanted, true,
     "CP C- P P C- C-"},
};

TEST_F(ProducerCovers, CoversOnEveryProducersJob) {
    for (const Producer& each : kProducers) {
        const char* producer = each.name;
        const std::string job = readWholeFile(jobsFolder() + "/" + producer + ".job");
        ASSERT_FALSE(job.empty()) << producer;
        const std::size_t setupEnd = job.find("\n%%EndSetup");
        ASSERT_NE(setupEnd, std::string::npos) << producer;
        const std::size_t bodyStart = job.find('\n', setupEnd + 1) + 1;
        const std::string head = job.substr(0, bodyStart);
        const std::string body = job.substr(bodyStart);
        const int pages = pagesOf(job);
        ASSERT_EQ(pages, 3) << producer;

        Rendering plain = render(job);
        ASSERT_TRUE(plain.ok) << producer << plain.log;
        ASSERT_EQ(plain.sides.size(), 3u) << producer;

        for (const CoverCase& c : kCases) {
            SheetJob sheets;
            sheets.covers(c.code, c.button, pages, c.duplex, kCoverMedium);
            PageRun run = runPageStream(sheets, body);
            ASSERT_EQ(run.outcome, StreamOutcome::kCompleted);
            Rendering rendering = render(head + run.output);
            EXPECT_TRUE(rendering.ok) << producer << " " << c.name << rendering.log;
            std::string sides;
            std::size_t page = 0;
            for (const RenderedSide& side : rendering.sides) {
                if (!sides.empty()) sides += ' ';
                if (side.height == kCoverHeight) sides += 'C';
                if (side.blank()) {
                    sides += '-';
                } else if (page < plain.sides.size() &&
                           pageKey(side.text) == pageKey(plain.sides[page].text)) {
                    sides += 'P';
                    ++page;
                } else {
                    sides += '?';
                }
            }
            if (each.sizesItsPages) {
                EXPECT_EQ(withoutMedia(sides), withoutMedia(c.sides)) << producer << ": " << c.name;
            } else {
                EXPECT_EQ(sides, c.sides) << producer << ": " << c.name;
            }
            // The cover medium is selected before the first page.
            EXPECT_NE(run.output.find("%%front cover"), std::string::npos) << producer;
        }
    }
}

}  // namespace
