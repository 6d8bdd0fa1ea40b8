// Cover jobs rendered by Ghostscript: which document page lands on which
// side, on which medium, and which sides are blank. The cover medium is a
// smaller page size than the body's, so every side tells its medium.
#include "side_rendering.h"

#include "scratch_folder.h"
#include "sheets/sheet_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kCoverMedium = "<</PageSize [420 595]>> setpagedevice\n";
const int kCoverHeight = 595;

// The four ways a job can stand towards blank sides: CUPS's prolog defines
// ESPshowpage or not, and the page-border option is given or not.
struct BlankForm {
    bool espShowpageProlog;
    bool pageBorder;
};
const BlankForm kBlankForms[] = {{false, false}, {false, true}, {true, false}, {true, true}};

class CoverRender : public testing::Test {
protected:
    void SetUp() override { folder_ = makeScratchFolder("cover-render"); }
    void TearDown() override { removeScratchFolder(folder_); }

    // The job with the cover settings, as the filter writes it, rendered:
    // one word per side, "C" for the cover medium, then the page number or
    // "-" for a blank side.
    std::string sidesOf(int code, int button, int pages, bool duplex, BlankForm form,
                        Rendering* rendering = nullptr) {
        SheetJob job;
        job.pass->espShowpageDefined = form.espShowpageProlog;
        job.settings->borderFlag = form.pageBorder ? 1 : 0;
        job.covers(code, button, pages, duplex, kCoverMedium);
        PageRun run = runPageStream(job, pagesBody(pages));
        std::string path = folder_ + "/job.ps";
        {
            std::ofstream ps(path, std::ios::binary);
            ps << "%!PS-Adobe-3.0\n%%Pages: " << pages << "\n%%EndComments\n%%BeginProlog\n"
               << (form.espShowpageProlog ? "userdict/ESPshowpage /showpage load put\n" : "")
               << "%%EndProlog\n%%BeginSetup\n<</PageSize [595 842]>> setpagedevice\n"
               << "%%EndSetup\n"
               << run.output;
        }
        Rendering result = renderSides(path, folder_);
        std::string words;
        for (const RenderedSide& side : result.sides) {
            if (!words.empty()) words += ' ';
            if (side.height == kCoverHeight) words += 'C';
            words += side.blank() ? "-" : side.text.substr(side.text.rfind(' ') + 1);
        }
        if (!result.ok) {
            ADD_FAILURE() << "Ghostscript: " << result.log << "\n" << run.output;
        }
        if (rendering != nullptr) *rendering = result;
        return words;
    }

    std::string folder_;
};

struct Row {
    int code;
    int button;
    int pages;
    bool duplex;
    const char* sides;
};

// The cases of the cover rules, as sides on paper.
const Row kRows[] = {
    {0, 0, 3, false, "1 2 3"},
    {1, 0, 3, false, "C1 2 3"},
    {1, 0, 3, true, "C1 C- 2 3"},
    {1, 0, 5, true, "C1 C- 2 3 4 5"},
    {1, 2, 1, false, "C1 C-"},
    {1, 2, 3, false, "C1 2 3 C-"},
    {2, 0, 3, true, "C- C1 2 3"},
    {3, 0, 5, false, "C1 C2 3 4 5"},
    {3, 2, 4, true, "C1 C2 3 4 C- C-"},
    {3, 2, 5, true, "C1 C2 3 4 5 - C- C-"},
    {15, 0, 2, false, "C1 C2"},
    {13, 0, 2, false, "C1 2"},
    {15, 0, 3, false, "C1 C2 C3"},
    {15, 0, 5, true, "C1 C2 3 - C4 C5"},
    {5, 0, 2, false, "C1 C- C2"},
    {5, 0, 3, true, "C1 C- 2 - C- C3"},
    // Back covers alone: the body stays on its medium.
    {4, 0, 3, false, "1 2 C- C3"},
    {4, 0, 4, true, "1 2 3 - C- C4"},
    {8, 0, 3, false, "1 2 C3"},
    {12, 0, 3, false, "1 C2 C3"},
    {4, 0, 1, false, "C- C1"},
    {12, 0, 2, false, "C1 C2"},
    {4, 2, 3, false, "C- 1 2 C- C3"},
    {4, 2, 1, false, "C- C- C1"},
    {12, 2, 3, true, "C- C- 1 - C2 C3"},
    // Blank covers.
    {16, 0, 3, false, "C- 1 2 3"},
    {16, 0, 3, true, "C- C- 1 2 3"},
    {16, 2, 3, false, "C- 1 2 3"},
    {32, 0, 3, false, "C- 1 2 3 C-"},
    {32, 0, 3, true, "C- C- 1 2 3 - C- C-"},
    {32, 0, 1, false, "C- 1 C-"},
    {48, 0, 3, false, "C- 1 2 3 C-"},
    {48, 2, 2, true, "C- C- 1 2 C- C-"},
    // A front page bit with a blank cover bit: the page bits win.
    {17, 0, 3, false, "C- C1 2 3"},
    {17, 0, 3, true, "C- C1 2 3"},
    {33, 0, 3, false, "C- C1 2 3 C-"},
    {33, 2, 3, false, "C- C1 2 3 C-"},
};

TEST_F(CoverRender, SidesOfEveryCoverCase) {
    for (const BlankForm& form : kBlankForms) {
        for (const Row& row : kRows) {
            EXPECT_EQ(sidesOf(row.code, row.button, row.pages, row.duplex, form), row.sides)
                << "code " << row.code << " button " << row.button << " pages " << row.pages
                << " duplex " << row.duplex << " ESPshowpage " << form.espShowpageProlog
                << " border " << form.pageBorder;
        }
    }
}

// Every code, button state, length and sidedness: the job renders without
// error, the document's pages come once each and in order, every other side
// is blank, the covers are at the start and the end, and in two-sided jobs
// the medium changes only between sheets.
TEST_F(CoverRender, EveryCombinationPrintsTheDocumentInOrder) {
    const int codes[] = {0, 1, 2, 3, 4, 5, 8, 12, 15, 16, 32, 17, 48};
    for (int code : codes) {
        for (int button : {0, 2}) {
            for (int pages : {1, 2, 3, 4, 5, 10}) {
                for (bool duplex : {false, true}) {
                    std::ostringstream name;
                    name << "code " << code << " button " << button << " pages " << pages
                         << " duplex " << duplex;
                    Rendering rendering;
                    std::string words =
                        sidesOf(code, button, pages, duplex, {false, false}, &rendering);
                    int next = 1;
                    std::string media;  // C or B per side
                    for (std::size_t i = 0; i < rendering.sides.size(); ++i) {
                        const RenderedSide& side = rendering.sides[i];
                        bool cover = side.height == kCoverHeight;
                        media += cover ? 'C' : 'B';
                        if (!side.blank()) {
                            EXPECT_EQ(side.text, "Page " + std::to_string(next)) << name.str();
                            ++next;
                        }
                        if (duplex && i % 2 == 1 && media[i] != media[i - 1]) {
                            ADD_FAILURE()
                                << name.str() << ": medium changes within a sheet: " << words;
                        }
                    }
                    EXPECT_EQ(next, pages + 1) << name.str() << ": " << words;
                    // Cover sides, body sides, cover sides.
                    std::size_t bodyStart = media.find('B');
                    if (bodyStart != std::string::npos) {
                        std::size_t bodyEnd = media.rfind('B');
                        EXPECT_EQ(media.find('C', bodyStart), media.find('C', bodyEnd))
                            << name.str() << ": " << words;
                    }
                    if (code == 0) {
                        EXPECT_EQ(media.find('C'), std::string::npos) << name.str();
                    }
                }
            }
        }
    }
}

}  // namespace
