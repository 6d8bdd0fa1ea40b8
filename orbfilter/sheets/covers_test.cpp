#include "sheets/covers.h"

#include "sheets/sheet_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A text the cover steps put into the page stream, and where.
struct At {
    int page;          // before this page's comment; 0: before the trailer comment
    bool beforeBreak;  // before the line end that precedes the comment
    std::string text;
};

struct Case {
    int code;
    int button;
    int pages;
    bool duplex;
    std::string start;  // written before the first page
    std::vector<At> texts;
};

// In expected texts: {F} and {B} are the front and back cover media texts
// as the setup stage composed them, {S} a blank side.
std::string expand(std::string text, const std::string& front, const std::string& back,
                   const std::string& side) {
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{F}", front}, {"{B}", back}, {"{S}", side}}) {
        for (std::size_t at = text.find(key); at != std::string::npos;
             at = text.find(key, at + value.size())) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

std::string pageComment(int page) {
    return page == 0 ? "%%Trailer" : "%%Page: " + std::to_string(page) + " " + std::to_string(page);
}

// The body with every expected text at its place; texts at one place keep
// their order.
std::string expectedOutput(const Case& c, const std::string& body, const std::string& front,
                           const std::string& back, const std::string& side) {
    std::string out = body;
    // Insert from the end of the body backwards, so places stay valid.
    std::vector<At> texts = c.texts;
    std::vector<std::pair<std::size_t, std::string>> places;
    for (const At& at : texts) {
        std::size_t place = out.find("\n" + pageComment(at.page)) + (at.beforeBreak ? 0 : 1);
        places.push_back({place, expand(at.text, front, back, side)});
    }
    for (std::size_t i = places.size(); i-- > 0;) {
        out.insert(places[i].first, places[i].second);
    }
    return expand(c.start, front, back, side) + out;
}

const std::string kStartWithPages = "\nsave\ncurrentpagedevice\n{F}\n";
const std::string kEndFront = "\nsetpagedevice\n\n \n";
// A blank front cover printed whole at the start, one- and two-sided.
const std::string kBlankFront = "\nsave\ncurrentpagedevice\n{F}setpagedevice\nrestore\n \n";
const std::string kBlankFrontTwoSided =
    "\nsave\ncurrentpagedevice\n{F}{S}\n\nsetpagedevice\nrestore\n \n";
const std::string kEndFrontBlankBack = "\n{S}\n\nsetpagedevice\n\n \n";

void runCases(const std::vector<Case>& cases, bool espShowpage) {
    for (const Case& c : cases) {
        SheetJob job;
        job.pass->espShowpageDefined = espShowpage;
        job.settings->borderFlag = espShowpage ? 0 : 1;  // the border option never decides
        job.covers(c.code, c.button, c.pages, c.duplex);
        const std::string front = job.settings->frontCoverStr;
        const std::string back = job.settings->backCoverStr;
        const std::string body = pagesBody(c.pages);
        PageRun run = runPageStream(job, body);
        EXPECT_EQ(run.output, expectedOutput(c, body, front, back, blankSide(*job.pass)))
            << "code " << c.code << " button " << c.button << " pages " << c.pages << " duplex "
            << c.duplex;
    }
}

TEST(CoversTest, TextsAtTheirPlaces) {
    const std::vector<Case> cases = {
        // One page on the front cover: the start text is all.
        {1, 0, 1, false, kStartWithPages, {}},
        // ... and with both covers wanted, a blank back cover before the trailer.
        {1, 2, 1, false, kStartWithPages, {{0, false, "{B}{S}\n"}}},
        {1, 2, 1, true, kStartWithPages, {{0, false, "{B}{S}\n{S}\n"}}},
        // Four page bits on two pages: both on the front cover.
        {15, 0, 2, false, kStartWithPages, {}},
        // Three page bits on two pages: page 2 begins the body.
        {13, 0, 2, false, kStartWithPages, {{2, true, kEndFront}}},
        // Two-sided, one front page: the cover's back is blank.
        {1, 0, 5, true, kStartWithPages, {{2, true, kEndFrontBlankBack}}},
        {1, 0, 5, false, kStartWithPages, {{2, true, kEndFront}}},
        {2, 0, 3, true, kStartWithPages, {{2, true, kEndFront}}},
        {3, 0, 5, true, kStartWithPages, {{3, true, kEndFront}}},
        // Both covers wanted, front pages only: a blank back cover, its
        // last body sheet finished first when it holds one page.
        {3, 2, 5, true, kStartWithPages,
         {{3, true, kEndFront}, {0, false, "\n{S}\n{B}{S}\n{S}\n"}}},
        {3, 2, 4, true, kStartWithPages, {{3, true, kEndFront}, {0, false, "{B}{S}\n{S}\n"}}},
        // Front both, back both on three pages: back loses one bit; front
        // ended and back begun at page 3.
        {15, 0, 3, false, kStartWithPages, {{3, true, kEndFront}, {3, false, "{B}"}}},
        // Front and back, one page each; two-sided with an odd body.
        {5, 0, 3, true, kStartWithPages, {{2, true, kEndFrontBlankBack}, {3, false, "\n{S}\n{B}"}}},
        {5, 0, 4, true, kStartWithPages, {{2, true, kEndFrontBlankBack}, {4, false, "{B}"}}},
        {5, 0, 2, false, kStartWithPages, {{2, true, kEndFront}, {2, false, "{B}"}}},
        // Back covers alone select nothing at the start.
        {4, 0, 3, false, "", {{3, false, "{B}"}}},
        {4, 0, 4, true, "", {{4, false, "\n{S}\n{B}"}}},
        {8, 0, 3, false, "", {{3, false, "{B}"}}},
        {12, 0, 3, false, "", {{2, false, "{B}"}}},
        {12, 0, 5, true, "", {{4, false, "\n{S}\n{B}"}}},
        // ... unless every page belongs on the back cover.
        {4, 0, 1, false, "{B}", {}},
        {12, 0, 2, false, "{B}", {}},
        {8, 0, 1, true, "{B}", {}},
        // Both covers wanted with back pages only: a blank front cover.
        {4,
         2,
         3,
         false,
         "\nsave\ncurrentpagedevice\n\n{F}\n{S}\n\n\nsetpagedevice\nrestore\n ",
         {{3, false, "{B}"}}},
        {4,
         2,
         1,
         true,
         "\nsave\ncurrentpagedevice\n\n{F}\n{S}\n{S}\n\n\nsetpagedevice\nrestore\n {B}",
         {}},
        // Blank front cover; with 0x20 a blank back cover too.
        {16, 0, 3, false, kBlankFront, {}},
        {16, 2, 3, true, kBlankFrontTwoSided, {}},
        {32, 0, 3, false, kBlankFront, {{0, false, "{B}"}}},
        {32, 0, 1, true, kBlankFrontTwoSided, {{0, false, "\n{S}\n{B}"}}},
        {32, 0, 4, true, kBlankFrontTwoSided, {{0, false, "{B}"}}},
        {48, 0, 3, false, kBlankFront, {{0, false, "{B}"}}},
        {48, 2, 1, false, kBlankFront, {{0, false, "{B}"}}},
        {48, 0, 3, true, kBlankFrontTwoSided, {{0, false, "\n{S}\n{B}"}}},
        // A front page bit wins over the blank front cover bit.
        {17, 0, 3, false, kStartWithPages, {{2, true, kEndFront}}},
        {33, 0, 3, false, kStartWithPages, {{2, true, kEndFront}, {0, false, "{B}"}}},
        {33, 2, 3, false, kStartWithPages, {{2, true, kEndFront}, {0, false, "{B}"}}},
        // No covers.
        {0, 2, 3, false, "", {}},
    };
    runCases(cases, false);
    runCases(cases, true);
}

TEST(CoversTest, CoverStateForLaterSteps) {
    struct Expect {
        int code;
        int pages;
        int body;
        int backPages;
        int frontUsed;
        bool blankBack;
    };
    const Expect cases[] = {
        {5, 4, 2, 1, 1, false}, {15, 10, 6, 2, 2, false}, {12, 5, 3, 2, 0, false},
        {3, 5, 3, 0, 2, false}, {1, 1, 0, 0, 0, false},   {32, 1, 1, 0, 0, true},
        {48, 2, 2, 0, 0, true}, {16, 3, 3, 0, 0, false},  {13, 2, -1, 0, 1, false},
    };
    for (const Expect& c : cases) {
        SheetJob job;
        job.covers(c.code, 0, c.pages, false);
        job.pass->output = cupsFileOpen("/dev/null", "w");
        CoverState cover;
        ASSERT_TRUE(startCovers(*job.pass, cover));
        const std::string body = pagesBody(c.pages);
        PageWindow window;
        loadWindow(window, body.data(), body.size(), "", 0, true);
        OutputChunk output;
        resetOutputChunk(output, body.data(), body.size());
        endFrontCover(*job.pass, cover, window, output);
        cupsFileClose(job.pass->output);
        EXPECT_EQ(cover.bodyPageCount, c.body) << c.code;
        EXPECT_EQ(cover.backCoverPages, c.backPages) << c.code;
        EXPECT_EQ(cover.frontPagesUsed, c.frontUsed) << c.code;
        EXPECT_EQ(cover.blankBackPending, c.blankBack) << c.code;
    }
}

}  // namespace
