// The filter's own PostScript, rendered by Ghostscript (-dSAFER): the
// watermark drawing procedures and the global page-end hook on small pages,
// compared pixel by pixel with the same pages rendered without the mark, and
// the macro resource loaded and exercised.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "macro_resource.h"
#include "scratch_folder.h"
#include "watermark_procedures.h"

namespace {

// Pages are rendered in grey at this resolution: one pixel per point.
constexpr int kResolution = 72;
constexpr int kPageWidth = 595;
constexpr int kPageHeight = 842;
// A Ghostscript run that takes longer than this has hung.
constexpr int kRenderTimeoutSeconds = 120;

struct Page {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> grey;
    unsigned char at(int x, int y) const { return grey[static_cast<size_t>(y) * width + x]; }
};

// The pixels where two renderings of a page differ.
struct Difference {
    long count = 0;
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    double centreX() const { return (minX + maxX) / 2.0; }
    double centreY() const { return (minY + maxY) / 2.0; }
    int widthSpan() const { return maxX - minX + 1; }
    int heightSpan() const { return maxY - minY + 1; }
};

Difference difference(const Page& a, const Page& b) {
    Difference d;
    if (a.width != b.width || a.height != b.height) {
        d.count = -1;
        return d;
    }
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (a.at(x, y) != b.at(x, y)) {
                ++d.count;
                d.minX = std::min(d.minX, x);
                d.maxX = std::max(d.maxX, x);
                d.minY = std::min(d.minY, y);
                d.maxY = std::max(d.maxY, y);
            }
        }
    }
    return d;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The next header field of a PGM file, past blanks and "#" comment lines.
std::string pgmField(std::istream& in) {
    std::string field;
    char c;
    while (in.get(c)) {
        if (c == '#') {
            std::string comment;
            std::getline(in, comment);
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            if (!field.empty()) break;
        } else {
            field += c;
        }
    }
    return field;
}

bool readPgm(const std::string& path, Page& page) {
    std::ifstream in(path, std::ios::binary);
    const std::string magic = pgmField(in);
    page.width = std::atoi(pgmField(in).c_str());
    page.height = std::atoi(pgmField(in).c_str());
    const int maxValue = std::atoi(pgmField(in).c_str());
    if (!in || magic != "P5" || maxValue != 255 || page.width <= 0 || page.height <= 0) {
        return false;
    }
    page.grey.resize(static_cast<size_t>(page.width) * page.height);
    in.read(reinterpret_cast<char*>(page.grey.data()),
            static_cast<std::streamsize>(page.grey.size()));
    return static_cast<size_t>(in.gcount()) == page.grey.size();
}

// What Ghostscript made of a document: its pages, text per page, and what
// the document printed on standard output.
struct Rendering {
    bool ok = false;
    std::string log;
    std::vector<Page> pages;
    std::vector<std::string> texts;
};

class WatermarkRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = makeScratchFolder("watermark-render");
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { ASSERT_TRUE(removeScratchFolder(folder_)); }

    int run(const std::string& command) {
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }

    Rendering render(const std::string& document) {
        Rendering r;
        const std::string ps = folder_ + "/doc.ps";
        std::ofstream(ps, std::ios::binary) << document;
        run("rm -f " + folder_ + "/p-*");
        const std::string gs = "timeout " + std::to_string(kRenderTimeoutSeconds) +
                               " gs -q -dSAFER -dBATCH -dNOPAUSE ";
        const int status = run(gs + "-sDEVICE=pgmraw -r" + std::to_string(kResolution) +
                               " -sOutputFile=" + folder_ + "/p-%03d.pgm " + ps + " > " + folder_ +
                               "/gs.log 2>&1");
        const int textStatus = run(gs + "-sDEVICE=txtwrite -sOutputFile=" + folder_ +
                                   "/p-%03d.txt " + ps + " > /dev/null 2>&1");
        r.log = readFile(folder_ + "/gs.log");
        r.ok = status == 0 && textStatus == 0 && r.log.find("Error") == std::string::npos;
        for (int n = 1;; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "/p-%03d", n);
            Page page;
            if (!readPgm(folder_ + name + ".pgm", page)) break;
            r.pages.push_back(page);
            r.texts.push_back(readFile(folder_ + name + ".txt"));
        }
        return r;
    }

    std::string folder_;
};

// A two-page document: page 1 and page 2 carry a line of text each and end
// with showpage. prologue comes first (the watermark's PostScript or nothing),
// beforePage2 runs between the pages; the last line prints the operand and
// dictionary stack depths.
std::string document(const std::string& prologue, const std::string& beforePage2 = "") {
    return "%!PS\n<</PageSize [" + std::to_string(kPageWidth) + " " + std::to_string(kPageHeight) +
           "]>> setpagedevice\n" + prologue +
           "/Helvetica findfont 24 scalefont setfont\n"
           "72 780 moveto (Page one) show showpage\n" +
           beforePage2 +
           "72 780 moveto (Page two) show showpage\n"
           "(DEPTHS ) print count =only ( ) print countdictstack ==\n";
}

// The watermark as the filter writes it, with the settings a document's
// setup section would give it, and the global hook.
std::string watermarked(const std::string& settings, const char* text = "MARK") {
    return watermarkDictionaryText(text) + kWatermarkProcedures + settings + "\n" +
           kGlobalShowpageHook;
}

const char kUpright[] = "/WMSIZE 72 def /WMANGLE 0 def ";

TEST_F(WatermarkRenderTest, MarksPutInkWhereTheMarkIs) {
    const Rendering plain = render(document(""));
    ASSERT_TRUE(plain.ok) << plain.log;
    ASSERT_EQ(plain.pages.size(), 2u);
    const std::string depths = plain.log.substr(plain.log.find("DEPTHS"));

    struct Case {
        const char* name;
        std::string settings;
        bool tiled;
    };
    const std::vector<Case> cases = {
        {"one centred mark", std::string(kUpright) + "/WMFLAG 1 def", false},
        {"tiled", std::string(kUpright) + "/WMFLAG 2 def /WMSIZE 36 def", true},
        {"outlined", std::string(kUpright) + "/WMFLAG 1 def /WMTYPE 1 def", false},
        {"screened", std::string(kUpright) + "/WMFLAG 1 def /WMTRANSPARENT true def", false},
        {"screened and tiled",
         std::string(kUpright) + "/WMFLAG 2 def /WMSIZE 36 def /WMTRANSPARENT true def", true},
        {"turned and coloured", "/WMSIZE 60 def /WMANGLE 45 def /WMCOLOR {1 0 0} def", false},
        // Only the first 16 bytes of a longer screen are used.
        {"screened by a long string",
         std::string(kUpright) +
             "/WMTRANSPARENT true def /WMINTENSITY (0123456789abcdef0123456789abcdef01234) def",
         false},
    };
    std::vector<long> centredCounts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rendering marked = render(document(watermarked(c.settings)));
        ASSERT_TRUE(marked.ok) << marked.log;
        ASSERT_EQ(marked.pages.size(), 2u);
        EXPECT_EQ(marked.log.substr(marked.log.find("DEPTHS")), depths);
        for (size_t p = 0; p < 2; ++p) {
            // Outlines are paths, not text.
            if (c.settings.find("WMTYPE 1") == std::string::npos) {
                EXPECT_NE(marked.texts[p].find("MARK"), std::string::npos) << marked.texts[p];
            }
            EXPECT_NE(marked.texts[p].find(p == 0 ? "Page one" : "Page two"), std::string::npos);
            const Difference d = difference(plain.pages[p], marked.pages[p]);
            ASSERT_GT(d.count, 0);
            if (c.tiled) {
                // Marks over the whole page, corners included.
                EXPECT_LT(d.minX, kPageWidth / 20);
                EXPECT_GT(d.maxX, kPageWidth - kPageWidth / 20);
                EXPECT_LT(d.minY, kPageHeight / 20);
                EXPECT_GT(d.maxY, kPageHeight - kPageHeight / 20);
            } else {
                // One mark around the page's centre.
                EXPECT_NEAR(d.centreX(), kPageWidth / 2.0, kPageWidth / 20.0);
                EXPECT_NEAR(d.centreY(), kPageHeight / 2.0, kPageHeight / 10.0);
                EXPECT_LT(d.widthSpan(), kPageWidth * 0.9);
                EXPECT_LT(d.heightSpan(), kPageHeight / 2);
            }
        }
        if (!c.tiled) centredCounts.push_back(difference(plain.pages[0], marked.pages[0]).count);
    }
    // Outlines and the screen put less ink than the filled mark, and the
    // screen about half of it.
    ASSERT_EQ(centredCounts.size(), 5u);
    EXPECT_LT(centredCounts[1], centredCounts[0] * 6 / 10);
    EXPECT_GT(centredCounts[2], centredCounts[0] * 3 / 10);
    EXPECT_LT(centredCounts[2], centredCounts[0] * 7 / 10);
}

// Sizes below a point, empty texts and other flags draw nothing, and the
// tiling never loops without end.
TEST_F(WatermarkRenderTest, NothingDrawnWithoutASize) {
    const Rendering plain = render(document(""));
    ASSERT_TRUE(plain.ok) << plain.log;
    const std::vector<std::string> cases = {
        "/WMSIZE 0 def /WMFLAG 2 def",
        "/WMSIZE 0.5 def /WMFLAG 2 def",
        "/WMSIZE -20 def /WMFLAG 2 def",
        "/WMSIZE 0 def /WMFLAG 2 def /WMTRANSPARENT true def",
        "/WMSIZE 40 def /WMFLAG 2 def /WMTEXT () def",
        "/WMSIZE 40 def /WMFLAG 2 def /WMTEXT () def /WMTRANSPARENT true def",
        "/WMSIZE 1 def /WMFLAG 2 def /WMTEXT (.) def",  // a mark narrower than a point
        "/WMSIZE 1 def /WMFLAG 2 def /WMTEXT (.) def /WMTRANSPARENT true def",
        "/WMSIZE 40 def /WMFLAG 0 def",
        "/WMSIZE 40 def /WMFLAG 3 def",
        "",  // the dictionary as written: size 0
    };
    for (const std::string& settings : cases) {
        SCOPED_TRACE(settings);
        const Rendering marked = render(document(watermarked(settings)));
        ASSERT_TRUE(marked.ok) << marked.log;
        ASSERT_EQ(marked.pages.size(), 2u);
        EXPECT_EQ(difference(plain.pages[0], marked.pages[0]).count, 0);
        EXPECT_EQ(difference(plain.pages[1], marked.pages[1]).count, 0);
    }
}

// Parameters a document redefined to anything: every page renders, the
// stacks are as they were, and the next page's text is where it belongs.
TEST_F(WatermarkRenderTest, BrokenParametersCostNoPage) {
    // Page 2 carries no mark (size 0), so it must equal the plain page 2.
    const std::string noMark = "/WMSIZE 0 def\n";
    const Rendering plain = render(document(""));
    ASSERT_TRUE(plain.ok) << plain.log;
    const std::string depths = plain.log.substr(plain.log.find("DEPTHS"));
    const std::vector<std::string> cases = {
        "/WMFONT 5 def",
        "/WMFONT (no font) def",
        "/WMCOLOR 7 def",
        "/WMCOLOR (red) def",
        "/WMCOLOR {0 0} def",
        "/WMCOLOR {mark 0 0 0 mark} def",
        "/WMCOLOR {0 0 0 5 dict begin 6 dict begin gsave 3 3 scale} def",
        "/WMCOLOR {0 0 0 5 dict begin /nosuchname} def",
        "/WMINTENSITY 12 def /WMTRANSPARENT true def",
        "/WMINTENSITY <55> def /WMTRANSPARENT true def /WMFLAG 2 def",
        "/WMINTENSITY (0123456789abcdefXYZXYZXYZ) def /WMTRANSPARENT true def",
        "/WMCOLOR 7 def /WMTRANSPARENT true def",
        "/WMSIZE (big) def",
        "/WMANGLE /left def",
        "/WMTEXT 42 def",
        "/WMFLAG (2) def /WMTYPE (1) def",
    };
    for (const std::string& broken : cases) {
        SCOPED_TRACE(broken);
        const Rendering marked =
            render(document(watermarked(std::string(kUpright) + broken), noMark));
        ASSERT_TRUE(marked.ok) << marked.log;
        ASSERT_EQ(marked.pages.size(), 2u);
        EXPECT_EQ(marked.log.substr(marked.log.find("DEPTHS")), depths);
        EXPECT_NE(marked.texts[0].find("Page one"), std::string::npos);
        EXPECT_EQ(difference(plain.pages[1], marked.pages[1]).count, 0);
    }
}

// A watermark text is drawn exactly as written, whatever characters it holds.
TEST_F(WatermarkRenderTest, TextDrawnAsWritten) {
    const std::vector<std::string> texts = {
        "Q3 :-) \\ end",         "Draft :)", "x) def /WMSIZE 0 def (", "((( ))) \\\\ \\n",
        ") showpage showpage (",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Rendering marked =
            render(document(watermarked("/WMSIZE 20 def /WMANGLE 0 def", text.c_str())));
        ASSERT_TRUE(marked.ok) << marked.log;
        ASSERT_EQ(marked.pages.size(), 2u);
        for (const std::string& page : marked.texts) {
            EXPECT_NE(page.find(text), std::string::npos) << page;
        }
    }
}

// A "/WMANGLE WMANGLE 90 sub def" line after the setup turns the mark upright.
TEST_F(WatermarkRenderTest, OrientationLineTurnsTheMark) {
    const Rendering plain = render(document(""));
    ASSERT_TRUE(plain.ok) << plain.log;
    const Rendering portrait = render(document(watermarked(kUpright)));
    const Rendering landscape =
        render(document(watermarked(std::string(kUpright) + "\n/WMANGLE WMANGLE 90 sub def")));
    ASSERT_TRUE(portrait.ok && landscape.ok);
    const Difference across = difference(plain.pages[0], portrait.pages[0]);
    const Difference upright = difference(plain.pages[0], landscape.pages[0]);
    EXPECT_GT(across.widthSpan(), across.heightSpan() * 2);
    EXPECT_GT(upright.heightSpan(), upright.widthSpan() * 2);
}

// The global hook marks every page once, however the document ends its
// pages: showpage emptied in userdict and ESPshowpage used, as CUPS's
// page-border and number-up prolog does (hook before or after its lines), or
// showpage bound to the operator by the prolog before the hook was written.
TEST_F(WatermarkRenderTest, HookMarksEveryPageOnce) {
    const std::string emptied = "userdict/ESPshowpage/showpage load put\nuserdict/showpage{}put\n";
    const std::string mark =
        watermarkDictionaryText("MARK") + kWatermarkProcedures + kUpright + "\n";
    struct Case {
        const char* name;
        std::string prolog;
        std::string pageEnd;
    };
    const std::vector<Case> cases = {
        {"hook before CUPS's lines", mark + kGlobalShowpageHook + emptied, "showpage ESPshowpage"},
        {"hook after CUPS's lines", mark + emptied + kGlobalShowpageHook, "showpage ESPshowpage"},
        {"showpage bound in the prolog",
         mark + "/S {gsave showpage grestore} bind def\n" + kGlobalShowpageHook, "S"},
        {"showpage", mark + kGlobalShowpageHook, "showpage"},
        {"copypage and erasepage", mark + kGlobalShowpageHook, "copypage erasepage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rendering r = render("%!PS\n" + c.prolog +
                                   "/Helvetica findfont 24 scalefont setfont\n"
                                   "72 780 moveto (Page one) show " +
                                   c.pageEnd +
                                   "\n"
                                   "72 780 moveto (Page two) show " +
                                   c.pageEnd + "\n");
        ASSERT_TRUE(r.ok) << r.log;
        ASSERT_EQ(r.texts.size(), 2u);
        EXPECT_NE(r.texts[0].find("Page one"), std::string::npos);
        EXPECT_NE(r.texts[1].find("Page two"), std::string::npos);
        for (const std::string& page : r.texts) {
            const size_t first = page.find("MARK");
            EXPECT_NE(first, std::string::npos) << page;
            EXPECT_EQ(page.find("MARK", first + 1), std::string::npos) << page;
        }
    }
}

// Every name of the macro resource, with the short operator names as the
// operators themselves and the data names as data.
TEST_F(WatermarkRenderTest, MacroResourceDefinesEveryName) {
    const std::vector<std::string> operators = {"l", "a", "@", "d", "b"};
    const std::vector<std::string> data = {"LATENC", "ZXOrgM", "ZXCurM"};
    const std::vector<std::string> procedures = {
        "bd",       "BF",   "EF",   "SETTRANSFER", "SHOWPAGE", "RLA",       "RSF",   "RNSF",
        "RP",       "SCG",  "SGI",  "SCI",         "DEC",      "IMX",       "CID",   "iDP",
        "IDP",      "HH",   "VH",   "FH",          "BH",       "CH",        "DH",    "SCTM",
        "RCTM",     "PP",   "MP",   "CP",          "SF",       "SCR",       "B",     "CB",
        "BR",       "elps", "JMX",  "CJD",         "jDP",      "ARC",       "CHORD", "PIE",
        "MT1",      "SH1",  "SH5",  "PTG",         "PTH",      "PTSM",      "PTRM",  "FD1",
        "BC1",      "AC1",  "ND1",  "EC1",         "SF1",      "FD3",       "BC3",   "AC3",
        "ND3",      "EC3",  "SF3",  "IsChar",      "MapCh",    "MapDegree", "MapBB", "reencode",
        "Ver2015?", "GS42", "FD42", "ED42",        "GD42",     "AC42",      "RC42",  "AR42",
        "NFD42"};
    auto names = [](const std::vector<std::string>& list) {
        std::string text;
        for (const std::string& name : list)
            text += "/" + name + " ";
        return text;
    };
    const std::string check =
        std::string("%!PS\n(BEFORE ) print count =only ( ) print countdictstack ==\n") +
        kMacroResource +
        "(AFTER ) print count =only ( ) print countdictstack ==\n"
        "[" +
        names(operators) +
        "] { ZPDLBASE 1 index known { ZPDLBASE exch get type /operatortype ne "
        "{(NOT AN OPERATOR) print} if } { (MISSING ) print == } ifelse } forall\n"
        "[" +
        names(data) +
        "] { ZPDLBASE 1 index known { ZPDLBASE exch get xcheck {(NOT DATA) print} if }"
        " { (MISSING ) print == } ifelse } forall\n"
        "[" +
        names(procedures) +
        "] { ZPDLBASE 1 index known { ZPDLBASE 1 index get dup xcheck exch type "
        "/arraytype eq and not {(NOT A PROCEDURE ) print ==} {pop} ifelse } { (MISSING ) print == "
        "} ifelse"
        " } forall\n"
        "(LUCAS ) print userdict /lucas get ==\n"
        "(CHECKED) =\n";
    const Rendering r = render(check);
    ASSERT_TRUE(r.ok) << r.log;
    const size_t before = r.log.find("BEFORE ");
    ASSERT_NE(before, std::string::npos) << r.log;
    const std::string depths = r.log.substr(before + 7, r.log.find('\n', before) - before - 7);
    EXPECT_NE(r.log.find("AFTER " + depths + "\n"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("MISSING"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("NOT "), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("LUCAS 21690\nCHECKED\n"), std::string::npos) << r.log;
}

// BF/EF bring the operand and dictionary stacks back after an error inside
// them, and after code that ran well.
TEST_F(WatermarkRenderTest, FeatureBracketRecovers) {
    const std::vector<std::string> bodies = {
        "",
        "1 2 3",
        "9 9 5 dict begin 6 dict begin /nosuchname_in_feature",
        "mark 4 5 (x) cvn 0 div",
        "21 21 add pop 7 dict begin",
        "1 0 div",
        "{ nosuchname } exec",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        const std::string doc = std::string("%!PS\n") + kMacroResource +
                                "(x) 42 3 dict begin (BEFORE ) print count =only ( ) print "
                                "countdictstack ==\n"
                                "ZPDLBASE begin BF{ " +
                                body +
                                " }EF end\n"
                                "[{ ZPDLBASE begin BF{ " +
                                body +
                                " }EF end } stopped cleartomark\n"
                                "(AFTER ) print count =only ( ) print countdictstack ==\n"
                                "(DONE) =\n";
        const Rendering r = render(doc);
        ASSERT_TRUE(r.ok) << r.log;
        ASSERT_NE(r.log.find("BEFORE"), std::string::npos) << r.log;
        const size_t start = r.log.find("BEFORE ") + 7;
        const std::string before = r.log.substr(start, r.log.find('\n', start) - start);
        EXPECT_NE(r.log.find("AFTER " + before + "\nDONE"), std::string::npos) << r.log;
    }
}

// SHOWPAGE prints with the transfer function that SETTRANSFER replaced and
// then puts the new one back.
TEST_F(WatermarkRenderTest, TransferRestoredAroundShowpage) {
    const std::string doc =
        std::string("%!PS\n") + kMacroResource +
        "/T1 {} def /T2 {1 exch sub} def\n"
        "/T1 load settransfer\n"
        // The page end records the transfer in effect and draws a black box,
        // as a page-end watermark would.
        "userdict /showpage {\n"
        "  (DURING ) print currenttransfer /T1 load eq ==\n"
        "  0 setgray 100 100 200 200 rectfill systemdict /showpage get exec } put\n"
        "ZPDLBASE begin /T2 load SETTRANSFER end\n"
        "(SET ) print currenttransfer /T2 load eq ==\n"
        "ZPDLBASE begin SHOWPAGE end\n"
        "(AFTER ) print currenttransfer /T2 load eq ==\n"
        // A document that empties settransfer cannot stop SHOWPAGE.
        "/settransfer {pop} def\n"
        "ZPDLBASE begin SHOWPAGE end\n"
        "(AGAIN ) print currenttransfer /T2 load eq ==\n";
    const Rendering r = render(doc);
    ASSERT_TRUE(r.ok) << r.log;
    EXPECT_NE(r.log.find("SET true\nDURING true\nAFTER true\nDURING true\nAGAIN true\n"),
              std::string::npos)
        << r.log;
    // The box drawn inside the page end is black (the earlier transfer),
    // not inverted to white.
    ASSERT_EQ(r.pages.size(), 2u);
    for (const Page& page : r.pages) {
        EXPECT_EQ(page.at(200, page.height - 200), 0);
    }
    // Without SETTRANSFER, SHOWPAGE is showpage.
    const Rendering bare = render(std::string("%!PS\n") + kMacroResource +
                                  "ZPDLBASE begin SHOWPAGE SHOWPAGE end (PAGES) =\n");
    ASSERT_TRUE(bare.ok) << bare.log;
    EXPECT_EQ(bare.pages.size(), 2u);
}

// The helpers for the device's own documents run in Ghostscript.
TEST_F(WatermarkRenderTest, MacroHelpersRun) {
    const std::string doc =
        std::string("%!PS\n") + kMacroResource +
        "ZPDLBASE begin\n"
        "100 100 50 50 RP 0 0 1 RSF 0 CH newpath\n"
        "100 100 50 50 RP 2 DH 0.5 HH newpath\n"
        "300 300 40 20 elps 1 0 0 RNSF\n"
        "200 500 30 0 90 PIE 0 SCG fill 200 600 30 0 180 CHORD stroke\n"
        "400 100 20 20 B 400 150 20 20 BR SCTM 2 2 scale RCTM PTH PTG PTSM PTRM\n"
        "/T3 FD3 2 BC3 /box { 600 0 setcharwidth 0 0 500 500 rectfill } AC3 EC3\n"
        "65 /box ND3 SF3\n"
        "/T3 findfont 40 scalefont setfont 300 700 moveto (AAA) show\n"
        "/LatinHelvetica /Helvetica LATENC reencode\n"
        "/LatinHelvetica findfont 20 scalefont setfont 50 750 moveto (Latin) show\n"
        "/Helvetica findfont setfont /A IsChar /nosuchglyph IsChar and (ISCHAR ) "
        "print ==\n"
        "Ver2015? (VERSION ) print type ==\n"
        "<55AA55AA55AA55AA> MP pop 72 45 SH1 72 45 SH5\n"
        "end showpage (HELPERS) =\n";
    const Rendering r = render(doc);
    ASSERT_TRUE(r.ok) << r.log;
    EXPECT_NE(r.log.find("ISCHAR false\nVERSION booleantype\nHELPERS\n"), std::string::npos)
        << r.log;
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_NE(r.texts[0].find("Latin"), std::string::npos);
}

}  // namespace
