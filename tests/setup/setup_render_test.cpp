// The setup section of whole jobs: jobs that the CUPS chain made with the
// product PPD (make_setup_jobs.sh) go through the filter's job driver with
// the requesting user's file in a private folder, and Ghostscript renders
// the result. Probe files around the job replace the device's statusdict
// operators and read back, as hexadecimal, what the job hands the device:
// duplex and tumble, the management number, the hold type and key, and the
// watermark text.
#include "filter_driver.h"
#include "job_settings.h"
#include "file_bytes.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kJobs = SETUP_JOBS_DIR;
const std::string kProbes = SETUP_SOURCE_DIR;
constexpr const char* kQueue = "velmora-setup-queue";
constexpr const char* kKnownUser = "root";
constexpr const char* kUnknownUser = "velmora-no-such-user";
constexpr int kDocumentPages = 4;

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

std::string hex(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// What Ghostscript made of a PostScript file: the probe's lines and the text
// of every page.
struct Rendering {
    bool ran = false;
    std::vector<std::string> probe;
    std::vector<std::string> pages;
};

class SetupJobs : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = makeScratchFolder("orbfilter-setup-render");
        ASSERT_FALSE(folder_.empty());
        setUserConfigRoot(folder_.c_str());
    }
    void TearDown() override {
        setUserConfigRoot(nullptr);
        removeScratchFolder(folder_);
    }

    void writeUserFile(const std::string& text) {
        std::string userFolder = folder_ + "/" + kKnownUser;
        mkdir(userFolder.c_str(), 0755);
        writeFile(userFolder + "/" + kQueue + ".cfg", text);
    }

    // Runs the job through the driver; returns its PostScript (from the
    // "%!PS-Adobe" line on).
    std::string filter(const std::string& job, const char* user) {
        std::string options = trimmed(readFile(kJobs + "/" + job + ".options"));
        std::string outPath = folder_ + "/" + job + ".out";
        cups_file_t* input = cupsFileOpen((kJobs + "/" + job + ".job").c_str(), "r");
        cups_file_t* output = cupsFileOpen(outPath.c_str(), "w");
        EXPECT_NE(input, nullptr) << job;
        EXPECT_NE(output, nullptr);
        if (input == nullptr || output == nullptr) {
            return std::string();
        }
        const char* argv[] = {kQueue, "7", user, "setup job", "1", options.c_str(), nullptr};
        EXPECT_EQ(runJob(argv, input, output), 0) << job;
        cupsFileClose(input);
        std::string device = readFile(outPath);
        std::size_t start = device.find("\n%!PS-Adobe");
        EXPECT_NE(start, std::string::npos) << job;
        return start == std::string::npos ? std::string() : device.substr(start + 1);
    }

    Rendering render(const std::string& postScript, const std::string& name) {
        Rendering rendering;
        // Each rendering gets a fresh folder: pages left by an earlier job
        // with more pages would count as this job's.
        std::string pageFolder = folder_ + "/" + name + ".pages";
        removeScratchFolder(pageFolder);
        mkdir(pageFolder.c_str(), 0755);
        std::string psPath = folder_ + "/" + name + ".ps";
        writeFile(psPath, postScript);
        std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile='" +
                              pageFolder + "/page-%03d.txt' '" + kProbes + "/probe-before.ps' '" +
                              psPath + "' '" + kProbes + "/probe-after.ps' > '" + folder_ +
                              "/probe.txt' 2> '" + folder_ + "/gs.log'";
        int status = std::system(command.c_str());
        rendering.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        EXPECT_TRUE(rendering.ran) << name << ": " << readFile(folder_ + "/gs.log");
        EXPECT_EQ(readFile(folder_ + "/gs.log").find("Error"), std::string::npos) << name;
        std::istringstream probe(readFile(folder_ + "/probe.txt"));
        for (std::string line; std::getline(probe, line);) {
            rendering.probe.push_back(line);
        }
        for (int page = 1;; ++page) {
            char name3[16];
            std::snprintf(name3, sizeof name3, "%03d", page);
            std::string path = pageFolder + "/page-" + name3 + ".txt";
            std::ifstream exists(path);
            if (!exists) {
                break;
            }
            rendering.pages.push_back(readFile(path));
        }
        return rendering;
    }

    // The filtered job prints the document's pages in order, each once; any
    // further page (an extra sheet) is blank.
    void expectDocumentPages(const Rendering& in, const Rendering& out, const std::string& job) {
        ASSERT_EQ(static_cast<int>(in.pages.size()), kDocumentPages) << job;
        std::size_t next = 0;
        for (const std::string& page : out.pages) {
            if (next < in.pages.size() && page == in.pages[next]) {
                ++next;
            } else {
                EXPECT_EQ(page.find_first_not_of(" \n\r\t"), std::string::npos)
                    << job << ": unexpected page: " << page.substr(0, 200);
            }
        }
        EXPECT_EQ(next, in.pages.size()) << job << ": a document page is missing";
    }

    std::string folder_;
};

bool hasLine(const Rendering& rendering, const std::string& line) {
    for (const std::string& have : rendering.probe) {
        if (have == line) {
            return true;
        }
    }
    return false;
}

std::string probeText(const Rendering& rendering) {
    std::string text;
    for (const std::string& line : rendering.probe) {
        text += line + "\n";
    }
    return text;
}

// One job through the filter: the user's file, and the lines the probe must
// and must not print.
struct JobCase {
    const char* name;
    const char* job;
    const char* user;
    std::string userFile;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

TEST_F(SetupJobs, FeaturesReachTheDeviceAndEveryPageRenders) {
    const std::string held = "HOLDTYPE 1";
    const JobCase cases[] = {
        {"document as it was",
         "plain",
         kUnknownUser,
         "",
         {"DUPLEXMODE false", "TUMBLE false", "HOLDTYPE 0", "WMTEXT " + hex("CONFIDENTIAL")},
         {held}},
        {"short edge", "duplex-short", kUnknownUser, "", {"DUPLEXMODE true", "TUMBLE true"}, {}},
        {"long edge", "duplex-long", kUnknownUser, "", {"DUPLEXMODE true", "TUMBLE false"}, {}},
        {"held under an access code",
         "plain",
         kKnownUser,
         "ReplaceJob=\nAccessCode=2468\n",
         {held, "HOLDKEY " + hex("2468")},
         {}},
        {"hostile access code",
         "plain",
         kKnownUser,
         "AccessCode=12)3\n",
         {held, "HOLDKEY " + hex("12)3")},
         {}},
        {"access code with the block's own texts",
         "plain",
         kKnownUser,
         "AccessCode=A\\B( pop pop pop /HoldType 0\\\n",
         {held, "HOLDKEY " + hex("A\\B( pop pop pop /HoldType 0\\")},
         {}},
        {"private print",
         "plain",
         kKnownUser,
         "PrivatePrint=\nAccessCode=)(\t%\n",
         {held, "HOLDKEY " + hex(")(\t%")},
         {}},
        {"account id",
         "plain",
         kKnownUser,
         "CustomAccountID=77\n",
         {"MANAGEMENT " + hex("77")},
         {}},
        {"hostile account id",
         "plain",
         kKnownUser,
         "CustomAccountID=A\\B(\n",
         {"MANAGEMENT " + hex("A\\B(")},
         {}},
        {"typed management number",
         "typed-management",
         kUnknownUser,
         "",
         {"MANAGEMENT " + hex("4711")},
         {}},
        {"account id over the typed number",
         "typed-management",
         kKnownUser,
         "CustomAccountID=)x(\n",
         {"MANAGEMENT " + hex(")x(")},
         {"MANAGEMENT " + hex("4711")}},
        {"watermark text",
         "plain",
         kKnownUser,
         "CustomWatermarkSet=) show (\\\n",
         {"WMTEXT " + hex(") show (\\")},
         {}},
        {"unknown user",
         "plain",
         kUnknownUser,
         "AccessCode=2468\nCustomAccountID=77\nCustomWatermarkSet=X\nPrivatePrint=\n",
         {"HOLDTYPE 0", "WMTEXT " + hex("CONFIDENTIAL")},
         {held, "MANAGEMENT " + hex("77")}},
        {"input slot and media type", "media", kUnknownUser, "", {"DUPLEXMODE false"}, {}},
        {"covers", "covers", kUnknownUser, "", {"DUPLEXMODE false"}, {}},
        {"inserts", "inserts", kUnknownUser, "", {"DUPLEXMODE false"}, {}},
        {"interleave", "interleave", kUnknownUser, "", {"DUPLEXMODE false"}, {}},
    };
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeUserFile(c.userFile);
        Rendering in = render(readFile(kJobs + "/" + c.job + ".job"), "in");
        Rendering out = render(filter(c.job, c.user), "out");
        expectDocumentPages(in, out, c.job);
        for (const std::string& line : c.present) {
            EXPECT_TRUE(hasLine(out, line)) << line << " not in:\n" << probeText(out);
        }
        for (const std::string& line : c.absent) {
            EXPECT_FALSE(hasLine(out, line)) << line << " in:\n" << probeText(out);
        }
    }
}

// The blocks of unused extra sheets are emptied, and the media of the
// sheets in use leave the document.
TEST_F(SetupJobs, SheetMediaLeaveTheDocument) {
    struct Case {
        const char* job;
        std::vector<std::string> gone;
        std::size_t emptiedBlocks;
    };
    const Case cases[] = {
        {"plain", {"%%BeginFeature: *CvrM", "%%BeginFeature: *Pmed", "%%BeginFeature: *Tmed"}, 3},
        {"covers", {"<</MediaPosition 3>> setpagedevice"}, 2},
        {"inserts", {"%%BeginFeature: *CvrM", "%%BeginFeature: *Tmed"}, 2},
        {"interleave", {"<</MediaPosition 1>> setpagedevice"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        std::string out = filter(c.job, kUnknownUser);
        // The sheets themselves carry the media; the document's setup
        // section no longer does.
        std::size_t setupStart = out.find("%%BeginSetup");
        std::size_t setupEnd = out.find("%%EndSetup", setupStart);
        ASSERT_NE(setupEnd, std::string::npos);
        std::string setup = out.substr(setupStart, setupEnd - setupStart);
        for (const std::string& text : c.gone) {
            EXPECT_EQ(setup.find(text), std::string::npos) << text;
        }
        EXPECT_EQ(countOf(out, "\n%%BeginFeature:\n"), c.emptiedBlocks);
    }
}

// Colour adjustment with the setup section ended early: with sheets due the
// page stream takes over at the first page comment; without, the stage reads
// on to the end. Either way every page renders once and the end of the job is
// the document's.
TEST_F(SetupJobs, EarlyEndOfSetupHandsOverAtTheFirstPage) {
    for (const char* job : {"early-colour-covers", "early-colour-covers-no-media-type",
                            "early-colour", "early-colour-no-media-type"}) {
        SCOPED_TRACE(job);
        std::string input = readFile(kJobs + "/" + job + ".job");
        std::string out = filter(job, kUnknownUser);
        EXPECT_EQ(countOf(out, "\n%%Page: 1 1\n"), 1u);
        EXPECT_EQ(countOf(out, "\n%%EndSetup\n"), 1u);
        std::string trailer = input.substr(input.find("\n%%Trailer\n"));
        ASSERT_GE(out.size(), trailer.size());
        EXPECT_EQ(out.substr(out.size() - trailer.size()), trailer);
        // Whatever the page stream puts in front of the first page (the front
        // cover's medium) lies between the setup section and that page.
        std::size_t cover = out.find("\n%%front cover\n");
        if (cover != std::string::npos) {
            EXPECT_GT(cover, out.find("\n%%EndSetup\n"));
            EXPECT_LT(cover, out.find("\n%%Page: 1 1\n"));
        }
        // The features between the early end and the first page are the job's.
        EXPECT_NE(out.find("statusdict begin false setduplexmode false settumble end\n"),
                  std::string::npos);
        Rendering in = render(input, "in");
        Rendering rendered = render(out, "out");
        expectDocumentPages(in, rendered, job);
        EXPECT_TRUE(hasLine(rendered, "DUPLEXMODE false"));
    }
}

}  // namespace
