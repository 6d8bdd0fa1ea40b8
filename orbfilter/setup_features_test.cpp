/*
 * Drives runSetupStage over small PostScript documents and checks, byte for byte, what it writes,
 * what it leaves in the spool file, which page or trailer line it holds, and the media fragments
 * it stores in JobSettings. StageRun owns one job's JobSettings and OutputPass. Its run() writes
 * the document into a scratch folder, opens it as the spool file, reads the first line into
 * pass.current as the stage expects on entry, runs the stage, then drains the rest of the spool
 * and reads the output file back. Most tests are tables of StageCase handed to expectStage, which
 * appends kPages and expects the stage to end at its "%%EndSetup" line with the pages unread;
 * tests with other endings check StageResult themselves. The last test gives a held page line
 * straight to runTail to check the hand-over to the page stream.
 */
#include "setup_features.h"

#include "filter_driver.h"
#include "file_bytes.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The two page-device prefixes of the media fragments.
const std::string kPlain = "\n<</ManualFeed false /DeferredMediaSelection true >> setpagedevice\n";
// Chosen over kPlain when unspecifiedFlag is 1, and for insert and interleave sheets also when the
// feature line names a PF, MF or Internal tray.
const std::string kNone =
    "\n<</ManualFeed false /MediaType (None) /DeferredMediaSelection true >> setpagedevice\n";

// A fragment wrapped as the sheet stages run it.
std::string guarded(const std::string& fragment) {
    // Same wrapper as the stage builds, so an expected cover or sheet fragment can be written as
    // guarded(body) and compared byte for byte.
    return "\nmark{\n" + fragment + "\n}stopped cleartomark\n";
}

// A feature block as CUPS writes it from the PPD.
std::string block(const std::string& feature, const std::string& code) {
    // The block opens with the three bytes "[{\n", which several expectations drop with substr(3).
    // The code text must end with its own newline; with empty code the feature line is followed
    // directly by "%%EndFeature".
    return "[{\n%%BeginFeature: *" + feature + "\n" + code +
           "%%EndFeature\n} stopped cleartomark\n";
}

// The collate code as the document brings it: the second line carries HoldType 0, the key (6917)
// and "pop pop pop", the parts the hold edit changes.
const std::string kCollateCode =
    "userdict /UICollateDetails known not {userdict /UICollateDetails 10 dict put} if\n"
    "userdict /UICollateDetails get dup /Mode 0 put dup /Type 8 put dup /Hold 0 put dup "
    "/HoldType 0 put /HoldKey (6917) pop pop pop <</Collate true /CollateDetails "
    "UICollateDetails>> setpagedevice\n";
const std::string kCollate = block("ZCCollate True", kCollateCode);
// What the second collate code line becomes with AccessCode=2468: HoldType 0 turns to 1, the key
// in parentheses becomes 2468, and "pop pop pop" becomes "put" padded with spaces to the same
// eleven characters, so here the line keeps its length.
const std::string kHeldCode =
    "userdict /UICollateDetails known not {userdict /UICollateDetails 10 dict put} if\n"
    "userdict /UICollateDetails get dup /Mode 0 put dup /Type 8 put dup /Hold 0 put dup "
    "/HoldType 1 put /HoldKey (2468) put         <</Collate true /CollateDetails "
    "UICollateDetails>> setpagedevice\n";
// Replaces the whole collected block, feature line up to "%%EndFeature", when the user file has a
// PrivatePrint entry. It carries its own end line, so the stage does not write the document's
// "%%EndFeature" after it; the expectations wrap it in the "[{" and "} stopped cleartomark" lines
// the document keeps.
const std::string kPrivateBlock =
    "%%BeginFeature: *ZCCollate1 PrivatePrint\n"
    "userdict /UICollateDetails known not {userdict /UICollateDetails 10 dict put} if\n"
    "userdict /UICollateDetails get dup /Mode 0 put dup /Type 8 put dup /Hold 1 put dup "
    "/HoldType 1 put /HoldKey (6917) put <</Collate true /CollateDetails UICollateDetails>> "
    "setpagedevice\n"
    "%%EndFeature\n";

// Every table case ends with this block and kMediaType; the expected kDuplexOut shows the duplex
// block is rewritten even when a case leaves duplexNum alone.
const std::string kDuplex = block("Duplex None", "<</Duplex false /Tumble false>> setpagedevice\n");
// The feature line is rewritten to "*Duplex None" and the document's dictionary line is replaced
// by the statusdict form; any duplexNum other than 1 and 2 gives this same text.
const std::string kDuplexOut =
    "[{\n%%BeginFeature: *Duplex None\n"
    "statusdict begin false setduplexmode false settumble end\n"
    "%%EndFeature\n} stopped cleartomark\n";
// The media type rule leaves this block as it is and copies its code line into mediaTypeStr.
const std::string kMediaType = block("MediaType Thick", "<</MediaType (Thick)>> setpagedevice\n");
const std::string kSlot = block("InputSlot PF2", "<</MediaPosition 2>> setpagedevice\n");
// When covers are on, its code line goes into the front and back cover fragments and the document
// keeps only the feature line and the block's end, as kCoverOut shows.
const std::string kCover = block("CvrM MF1", "<</MediaPosition 3>> setpagedevice\n");
const std::string kCoverOut =
    "[{\n%%BeginFeature: *CvrM MF1\n%%EndFeature\n} stopped cleartomark\n";
// PF1 and Internal name trays of the stage's named list, so when insert or interleave sheets are
// on, their fragments use the kNone prefix; with neither on, both blocks are removed.
const std::string kInsert = block("Pmed PF1", "<</MediaPosition 1>> setpagedevice\n");
const std::string kInterleave = block("Tmed Internal", "<</MediaPosition 0>> setpagedevice\n");
// What removeBlock leaves of an unused cover, insert or interleave block: the feature line and the
// code line go, and an empty "%%BeginFeature:" line is written in their place.
const std::string kRemoved = "[{\n%%BeginFeature:\n%%EndFeature\n} stopped cleartomark\n";
// No code line: the management rule collects only the feature line before "%%EndFeature" and
// replaces it with the account block when an account id is configured.
const std::string kManagement = block("ZmManagment None", "");
// Its two code lines already carry a number; with the rule armed and an account id it is replaced
// like kManagement, otherwise it passes unchanged.
const std::string kTypedManagement =
    block("CustomZmManagment True", "(4711)\nstatusdict /setmanagementnumber get exec\n");
// Only the /WMTEXT line is a rule's target; the style lines before it pass unchanged.
const std::string kWatermarkStyle =
    block("WmStyle Urgent",
          "/WMSIZE 60 def /WMANGLE 0 def /WMCOLOR {0.7 0.7 0.7} def /WMFLAG 1 def\n"
          "/WMTEXT (URGENT) def\n");
// Must come back whole from the spool after each table case, which shows the stage stopped at
// "%%EndSetup" without reading ahead.
const std::string kPages = "%%Page: 1 1\nshowpage\n%%Page: 2 2\nshowpage\n%%Trailer\n%%EOF\n";

// A setup section with the two blocks every job has, so that the stage ends
// at its "%%EndSetup" line.
std::string section(const std::string& blocks) {
    return "%%BeginSetup\n" + blocks + "%%EndSetup\n";
}

// What one run of the stage gives.
struct StageResult {
    StageOutcome outcome = StageOutcome::kEndOfInput;
    std::string output;
    // Read after the stage returns, from wherever it left the spool file; empty when it read to
    // the end.
    std::string rest;  // what the spool file still holds
    // Copied from pass.pendingPageLineHeld and pass.pendingPageLine, which the stage sets only
    // when it stops at a page or trailer comment it hands to the page stream.
    bool held = false;
    std::string heldLine;
};

// One job's pass: its settings, the user's file and the streams.
class StageRun {
public:
    StageRun() {
        // The ticket is allocated so that cases can set its flags, page count and rotation.
        settings.jobTicket = std::make_unique<JobTicket>();
        // The three codes start at "Off"; cases that need a watermark set watermarkCode to "On"
        // themselves.
        std::strcpy(settings.watermarkCode, "Off");
        std::strcpy(settings.adjustmentCode, "Off");
        std::strcpy(settings.pageinsertState, "Off");
        // The stage edits these settings in place through pass.settings, and the fragment checks
        // read them afterwards.
        pass.settings = &settings;
        // A local user's file is read; UnknownUserGetsNoUserFileFeatures turns this off to show
        // that the file's lines are then ignored.
        pass.userConfig.localUser = true;
    }

    // Runs the stage on the document, entered at its first line.
    StageResult run(const std::string& document) {
        // Each run gets a fresh folder, removed at the end, so runs never see each other's files.
        std::string folder = makeScratchFolder("orbfilter-setup");
        EXPECT_FALSE(folder.empty());
        writeFile(folder + "/in.ps", document);
        // The stage reads lines from pass.spool and writes to pass.output, both through the CUPS
        // file API.
        pass.spool = cupsFileOpen((folder + "/in.ps").c_str(), "r");
        pass.output = cupsFileOpen((folder + "/out.ps").c_str(), "w");
        StageResult result;
        // Enters the stage as its header requires: the first line, normally "%%BeginSetup", is
        // already current and not yet written.
        EXPECT_TRUE(readLine(pass.spool, pass.current));
        result.outcome = runSetupStage(pass);
        result.held = pass.pendingPageLineHeld;
        result.heldLine.assign(pass.pendingPageLine.data, pass.pendingPageLine.length);
        char chunk[4096];
        ssize_t count;
        // Drains whatever the stage left unread, in 4096-byte chunks, to show where it stopped.
        while ((count = cupsFileRead(pass.spool, chunk, sizeof chunk)) > 0) {
            result.rest.append(chunk, static_cast<std::size_t>(count));
        }
        cupsFileClose(pass.spool);
        // The output is closed before it is read back so that buffered writes reach the file.
        cupsFileClose(pass.output);
        result.output = readFile(folder + "/out.ps");
        removeScratchFolder(folder);
        return result;
    }

    JobSettings settings;
    OutputPass pass;
};

// One case of the stage: settings, the user's file, the document's setup
// section and exactly what the stage writes of it; the pages stay unread.
struct StageCase {
    // Shown by SCOPED_TRACE when an expectation of the case fails.
    const char* name;
    // Runs after the user file is installed, so it may also change pass.userConfig.
    std::function<void(StageRun&)> configure;
    // Lines of the user's configuration file, such as "AccessCode=2468".
    std::vector<std::string> userFile;
    std::string setup;
    std::string expected;
    // Optional checks of the fragments left in JobSettings after the run.
    std::function<void(const JobSettings&)> fragments = nullptr;
};

// Each case must end at "%%EndSetup" with kEndLine, hold no page line and leave kPages unread in
// the spool.
void expectStage(const StageCase& c) {
    SCOPED_TRACE(c.name);
    StageRun run;
    run.pass.userConfig.lines = c.userFile;
    if (c.configure) {
        c.configure(run);
    }
    StageResult result = run.run(c.setup + kPages);
    EXPECT_EQ(result.outcome, StageOutcome::kEndLine);
    EXPECT_EQ(result.output, c.expected);
    EXPECT_EQ(result.rest, kPages);
    EXPECT_FALSE(result.held);
    if (c.fragments) {
        c.fragments(run.settings);
    }
}

// duplexNum 1 gives DuplexTumble, 2 gives DuplexNoTumble and any other value gives None, whatever
// the document's block said; only the first duplex block is rewritten, because the rule clears its
// work after one.
TEST(SetupFeaturesTest, Duplex) {
    const StageCase cases[] = {
        {"one-sided", nullptr, {}, section(kDuplex + kMediaType), section(kDuplexOut + kMediaType)},
        {"short edge",
         [](StageRun& r) { r.settings.duplexNum = 1; },
         {},
         section(kDuplex + kMediaType),
         section("[{\n%%BeginFeature: *Duplex DuplexTumble\n"
                 "statusdict begin true setduplexmode true settumble end\n"
                 "%%EndFeature\n} stopped cleartomark\n" +
                 kMediaType)},
        {"long edge",
         [](StageRun& r) { r.settings.duplexNum = 2; },
         {},
         section(kDuplex + kMediaType),
         section("[{\n%%BeginFeature: *Duplex DuplexNoTumble\n"
                 "statusdict begin true setduplexmode false settumble end\n"
                 "%%EndFeature\n} stopped cleartomark\n" +
                 kMediaType)},
        {"unknown number",
         [](StageRun& r) { r.settings.duplexNum = 7; },
         {},
         section(kDuplex + kMediaType),
         section(kDuplexOut + kMediaType)},
        {"first block only",
         [](StageRun& r) { r.settings.duplexNum = 2; },
         {},
         section(kMediaType + block("Duplex DuplexNoTumble", "<</Duplex true>> setpagedevice\n") +
                 kDuplex),
         section(kMediaType +
                 "[{\n%%BeginFeature: *Duplex DuplexNoTumble\n"
                 "statusdict begin true setduplexmode false settumble end\n"
                 "%%EndFeature\n} stopped cleartomark\n" +
                 kDuplex)},
    };
    for (const StageCase& c : cases) {
        expectStage(c);
    }
}

// Collation with hold: armed by an access code or rotation 7.
TEST(SetupFeaturesTest, CollateAndHold) {
    // Arms the collate rule through the ticket's access code flag; the user file then decides what
    // the rule does.
    auto accessCode = [](StageRun& r) { r.settings.jobTicket->accessCodeFlag = 1; };
    const std::string rest = kDuplex + kMediaType;
    // With the rule armed but neither key in the file, or with an empty AccessCode value, the
    // block is written back unchanged. A PrivatePrint entry replaces it even with an empty value,
    // and an access code then edits the replacement's key. Without the flag the file's keys change
    // nothing.
    const StageCase cases[] = {
        {"neither configured",
         [](StageRun& r) { r.settings.jobTicket->rotation = 7; },
         {},
         section(kCollate + rest),
         section(kCollate + kDuplexOut + kMediaType)},
        {"access code",
         accessCode,
         {"AccessCode=2468"},
         section(kCollate + rest),
         section(block("ZCCollate True", kHeldCode) + kDuplexOut + kMediaType)},
        {"empty access code",
         accessCode,
         {"AccessCode="},
         section(kCollate + rest),
         section(kCollate + kDuplexOut + kMediaType)},
        {"private print",
         accessCode,
         {"PrivatePrint="},
         section(kCollate + rest),
         section("[{\n" + kPrivateBlock + "} stopped cleartomark\n" + kDuplexOut + kMediaType)},
        {"private print with access code",
         accessCode,
         {"PrivatePrint=1", "AccessCode=2468"},
         section(kCollate + rest),
         section(
             "[{\n%%BeginFeature: *ZCCollate1 PrivatePrint\n"
             "userdict /UICollateDetails known not {userdict /UICollateDetails 10 dict put} if\n"
             "userdict /UICollateDetails get dup /Mode 0 put dup /Type 8 put dup /Hold 1 put "
             "dup /HoldType 1 put /HoldKey (2468) put <</Collate true /CollateDetails "
             "UICollateDetails>> setpagedevice\n%%EndFeature\n} stopped cleartomark\n" +
             kDuplexOut + kMediaType)},
        {"not armed",
         nullptr,
         {"AccessCode=2468", "PrivatePrint="},
         section(kCollate + rest),
         section(kCollate + kDuplexOut + kMediaType)},
        {"unknown user",
         accessCode,
         {},
         section(kCollate + rest),
         section(kCollate + kDuplexOut + kMediaType)},
    };
    for (const StageCase& c : cases) {
        expectStage(c);
    }
}

TEST(SetupFeaturesTest, ManagementNumber) {
    // Arms the management rule; its block is replaced only when the user file holds
    // CustomAccountID.
    auto account = [](StageRun& r) { r.settings.jobTicket->accountIdFlag = 1; };
    const std::string rest = kDuplex + kMediaType;
    const std::string custom77 =
        "[{\n%%BeginFeature: *ZmManagment Custom\n"
        "(77) statusdict /setmanagementnumber get exec\n"
        "%%EndFeature\n} stopped cleartomark\n";
    // The account id is escaped as a PostScript string body, so A\B( becomes (A\\B\(). Armed
    // without an id, each block loses its lines up to "%%EndFeature", and since the work stays
    // open the next management block is treated the same way.
    const StageCase cases[] = {
        {"account id",
         account,
         {"CustomAccountID=77"},
         section(kManagement + rest),
         section(custom77 + kDuplexOut + kMediaType)},
        {"typed in the dialog",
         account,
         {"CustomAccountID=77"},
         section(kTypedManagement + rest),
         section(custom77 + kDuplexOut + kMediaType)},
        {"typed, no account",
         nullptr,
         {},
         section(kTypedManagement + rest),
         section(kTypedManagement + kDuplexOut + kMediaType)},
        {"hostile account id",
         account,
         {"CustomAccountID=A\\B("},
         section(kManagement + rest),
         section("[{\n%%BeginFeature: *ZmManagment Custom\n"
                 "(A\\\\B\\() statusdict /setmanagementnumber get exec\n"
                 "%%EndFeature\n} stopped cleartomark\n" +
                 kDuplexOut + kMediaType)},
        // Armed without the key: the block's lines go, its end stays, and the
        // handler takes the next block.
        {"armed without account id",
         account,
         {},
         section(kTypedManagement + kManagement + rest),
         section("[{\n%%EndFeature\n} stopped cleartomark\n[{\n%%EndFeature\n} stopped "
                 "cleartomark\n" +
                 kDuplexOut + kMediaType)},
    };
    for (const StageCase& c : cases) {
        expectStage(c);
    }
}

TEST(SetupFeaturesTest, WatermarkText) {
    // Builds a configure step that copies the text into the fixed watermarkCustomText buffer; the
    // text is escaped when written, so ") show (x" stays inside the string as \) show \(x.
    auto text = [](const char* value) {
        return [value](StageRun& r) { std::strcpy(r.settings.watermarkCustomText, value); };
    };
    const std::string rest = kDuplex + kMediaType;
    // Without custom text the /WMTEXT line passes unchanged.
    const StageCase cases[] = {
        {"plain",
         text("PRIVATE"),
         {},
         section(kWatermarkStyle + rest),
         section("[{\n%%BeginFeature: *WmStyle Urgent\n/WMSIZE 60 def /WMANGLE 0 def /WMCOLOR "
                 "{0.7 0.7 0.7} def /WMFLAG 1 def\n/WMTEXT (PRIVATE) def\n%%EndFeature\n} stopped "
                 "cleartomark\n" +
                 kDuplexOut + kMediaType)},
        {"hostile",
         text(") show (x"),
         {},
         section(kWatermarkStyle + rest),
         section("[{\n%%BeginFeature: *WmStyle Urgent\n/WMSIZE 60 def /WMANGLE 0 def /WMCOLOR "
                 "{0.7 0.7 0.7} def /WMFLAG 1 def\n/WMTEXT (\\) show \\(x) def\n%%EndFeature\n} "
                 "stopped cleartomark\n" +
                 kDuplexOut + kMediaType)},
        {"none",
         nullptr,
         {},
         section(kWatermarkStyle + rest),
         section(kWatermarkStyle + kDuplexOut + kMediaType)},
    };
    for (const StageCase& c : cases) {
        expectStage(c);
    }
}

TEST(SetupFeaturesTest, RemovalOfUnusedSheetBlocks) {
    const std::string tail = kDuplex + kMediaType;
    const std::string tailOut = kDuplexOut + kMediaType;
    // With covers, inserts and interleave all off, the first block of each kind is removed and
    // later ones pass. An empty block loses its "%%EndFeature" too, because removeBlock drops the
    // line after the feature line whatever it holds. pageinsertCode 0 turns inserts on, yet cover
    // and interleave blocks are still removed.
    const StageCase cases[] = {
        {"cover", nullptr, {}, section(kCover + tail), section(kRemoved + tailOut)},
        {"insert", nullptr, {}, section(kInsert + tail), section(kRemoved + tailOut)},
        {"interleave", nullptr, {}, section(kInterleave + tail), section(kRemoved + tailOut)},
        {"each once",
         nullptr,
         {},
         section(kCover + kCover + tail),
         section(kRemoved + kCover + tailOut)},
        // Without a code line the block's end goes with the feature line.
        {"empty block",
         nullptr,
         {},
         section(block("CvrM PF1", "") + tail),
         section("[{\n%%BeginFeature:\n} stopped cleartomark\n" + tailOut)},
        {"inserts on",
         [](StageRun& r) { r.settings.pageinsertCode = 0; },
         {},
         section(kCover + kInterleave + tail),
         section(kRemoved + kRemoved + tailOut)},
    };
    for (const StageCase& c : cases) {
        expectStage(c);
    }
}

TEST(SetupFeaturesTest, InputSlotAndMediaType) {
    // Setting inputSlot arms the slot rule; without it the slot block passes and inputTrayStr
    // stays empty.
    auto slot = [](StageRun& r) { std::strcpy(r.settings.inputSlot, "PF2"); };
    // The slot rule sets cvmediaStr and the media type rule overwrites it with a single space, so
    // the order of the two blocks decides what remains.
    const StageCase cases[] = {
        {"slot, then media type",
         slot,
         {},
         section(kSlot + kMediaType + kDuplex),
         section(kSlot + kMediaType + kDuplexOut),
         [](const JobSettings& s) {
             EXPECT_EQ(s.inputTrayStr, "<</MediaPosition 2>> setpagedevice\n");
             EXPECT_EQ(s.mediaTypeStr, "<</MediaType (Thick)>> setpagedevice\n");
             EXPECT_EQ(s.cvmediaStr, " ");
         }},
        {"media type, then slot",
         slot,
         {},
         section(kMediaType + kSlot + kDuplex),
         section(kMediaType + kSlot + kDuplexOut),
         [](const JobSettings& s) {
             // Prefix, the slot's code line with its own newline, then one more newline: hence the
             // two line ends.
             EXPECT_EQ(s.cvmediaStr, kPlain + "<</MediaPosition 2>> setpagedevice\n\n");
         }},
        {"no media type asked",
         [](StageRun& r) {
             std::strcpy(r.settings.inputSlot, "PF2");
             r.settings.unspecifiedFlag = 1;
         },
         {},
         section(kMediaType + kSlot + kDuplex),
         section(kMediaType + kSlot + kDuplexOut),
         [](const JobSettings& s) {
             // unspecifiedFlag 1 switches to the prefix that clears the media type.
             EXPECT_EQ(s.cvmediaStr, kNone + "<</MediaPosition 2>> setpagedevice\n\n");
         }},
        {"brightness adds the gamma block",
         [](StageRun& r) {
             std::strcpy(r.settings.inputSlot, "PF2");
             // A monochrome brightness value makes the slot rule append pass.gammaBlock and a
             // newline to cvmediaStr.
             r.settings.brightnessMonoValue = 3;
             r.pass.gammaBlock = "%gamma";
         },
         {},
         section(kMediaType + kSlot + kDuplex + kCover + kInsert + kInterleave),
         section(kMediaType + kSlot + kDuplexOut + kRemoved + kRemoved + kRemoved),
         [](const JobSettings& s) {
             EXPECT_EQ(s.cvmediaStr, kPlain + "<</MediaPosition 2>> setpagedevice\n\n%gamma\n");
         }},
        {"slot code on two lines",
         slot,
         {},
         section(block("InputSlot PF2", "/t 2 def\n<</MediaPosition t>> setpagedevice\n") +
                 kMediaType + kDuplex),
         section(block("InputSlot PF2", "/t 2 def\n<</MediaPosition t>> setpagedevice\n") +
                 kMediaType + kDuplexOut),
         [](const JobSettings& s) {
             // The first code line has no "<<", so the rule reads the second, which has one, and
             // keeps both lines.
             EXPECT_EQ(s.inputTrayStr, "/t 2 def\n<</MediaPosition t>> setpagedevice\n");
         }},
        {"second slot line without a dictionary",
         slot,
         {},
         section(block("InputSlot PF2", "/t 2 def\n/u 3 def\n") + kMediaType + kDuplex),
         section(block("InputSlot PF2", "/t 2 def\n/u 3 def\n") + kMediaType + kDuplexOut),
         [](const JobSettings& s) { EXPECT_EQ(s.inputTrayStr, ""); }},
        {"media type on two lines",
         nullptr,
         {},
         section(block("MediaType Thick", "/m (Thick) def\n/n 1 def\n") + kDuplex),
         section(block("MediaType Thick", "/m (Thick) def\n/n 1 def\n") + kDuplexOut),
         [](const JobSettings& s) {
             // For media type the fallback when the second line has no dictionary is a lone
             // newline, where the slot's fallback is empty; both code lines still stay in the
             // document.
             EXPECT_EQ(s.mediaTypeStr, "\n");
             EXPECT_EQ(s.cvmediaStr, " ");
         }},
        {"slot not asked",
         nullptr,
         {},
         section(kSlot + kMediaType + kDuplex),
         section(kSlot + kMediaType + kDuplexOut),
         [](const JobSettings& s) { EXPECT_EQ(s.inputTrayStr, ""); }},
    };
    for (const StageCase& c : cases) {
        expectStage(c);
    }
}

// Covers: the cover medium goes from the document into the two fragments,
// with the blank sides and the switch back that the cover choice asks for.
TEST(SetupFeaturesTest, Covers) {
    // The cases leave unspecifiedFlag alone and expect the kPlain prefix.
    const std::string tray = "<</MediaPosition 3>> setpagedevice\n";
    // Both fragments begin as prefix, marker comment, code line and an added newline; the cases
    // append the blank sides the cover code asks for, and the empty gammaBlock adds just a
    // newline.
    const std::string front = guarded(kPlain + "%%front cover\n" + tray + "\n");
    const std::string back = guarded(kPlain + "%%back cover\n" + tray + "\n");
    struct Case {
        const char* name;
        int code;
        int pageCount;
        int duplexFlag;
        bool espShowpage;
        std::string front;
        std::string back;
    };
    // Blank sides are "showpage" or, with espShowpageDefined, "ESPshowpage". For code 7 on a
    // two-page ticket the back fragment first gains "showpage\n\n" and is then wrapped as
    // "\nsetpagedevice\n" + back + "\n" + "showpage\n". Code 64 alone gives guarded("") for both,
    // so it carries no cover bit.
    const Case cases[] = {
        {"front, first page", 1, 4, 0, false, front, back},
        {"front, second page only", 2, 4, 0, false, front + "showpage\n\n", back},
        {"front, two pages", 3, 4, 0, false, front, back},
        {"back, last page", 4, 4, 0, false, front, back + "showpage\n\n"},
        {"back, two pages", 12, 4, 0, false, front, back},
        {"blank front", 16, 4, 0, false, front + "showpage\n\n", back},
        {"blank back, one-sided", 32, 4, 0, false, front + "showpage\n\n", back + "showpage\n\n"},
        {"blank back, two-sided", 32, 4, 1, false, front + "showpage\n\n",
         back + "showpage\nshowpage\n\n"},
        {"blank back, ESPshowpage", 32, 4, 1, true, front + "ESPshowpage\n\n",
         back + "ESPshowpage\nESPshowpage\n\n"},
        {"back, last page, ESPshowpage", 4, 4, 0, true, front, back + "ESPshowpage\n\n"},
        {"two-page job", 7, 2, 0, false, front,
         "\nsetpagedevice\n" + back + "showpage\n\n\nshowpage\n"},
        {"two-page job, ESPshowpage", 7, 2, 0, true, front,
         "\nsetpagedevice\n" + back + "ESPshowpage\n\n\nESPshowpage\n"},
        {"one-page job keeps the front cover", 15, 1, 0, false, front, back},
        {"a bit of no cover", 64, 4, 0, false, guarded(""), guarded("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StageRun run;
        run.settings.covermodeCode = c.code;
        run.settings.jobTicket->pageCount = c.pageCount;
        run.settings.duplexFlag = c.duplexFlag;
        run.pass.espShowpageDefined = c.espShowpage;
        // The cover block keeps only its feature line and end in the output, whatever the cover
        // code.
        StageResult result = run.run(section(kCover + kDuplex + kMediaType) + kPages);
        EXPECT_EQ(result.output, section(kCoverOut + kDuplexOut + kMediaType));
        EXPECT_EQ(result.rest, kPages);
        EXPECT_EQ(run.settings.frontCoverStr, c.front);
        EXPECT_EQ(run.settings.backCoverStr, c.back);
    }
}

TEST(SetupFeaturesTest, CoverCodeOnTwoLines) {
    struct Case {
        const char* name;
        std::string code;
        std::string output;  // of the block
        std::string frontBody;
    };
    // A second line with "<<" is appended after the first line and its added newline. A second
    // line without one resets both fragments to prefix and marker, and is written to the output
    // when it holds "} ". The first code line is never written. Code 1 adds no blank side, so
    // gammaBlock does not appear.
    const Case cases[] = {
        {"dictionary on the second line", "/t 3 def\n<</MediaPosition t>> setpagedevice\n",
         "[{\n%%BeginFeature: *CvrM MF1\n%%EndFeature\n} stopped cleartomark\n",
         kPlain + "%%front cover\n/t 3 def\n\n<</MediaPosition t>> setpagedevice\n"},
        {"second line closes a procedure", "{ /t 3 def\n} exec\n",
         "[{\n%%BeginFeature: *CvrM MF1\n} exec\n%%EndFeature\n} stopped cleartomark\n",
         kPlain + "%%front cover\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StageRun run;
        run.settings.covermodeCode = 1;
        run.pass.gammaBlock = "%gamma";
        StageResult result =
            run.run(section(block("CvrM MF1", c.code) + kDuplex + kMediaType) + kPages);
        EXPECT_EQ(result.output, section(c.output + kDuplexOut + kMediaType));
        EXPECT_EQ(run.settings.frontCoverStr, guarded(c.frontBody));
    }
}

// Insert and interleave sheets: a named tray selects the tray without a
// media type.
TEST(SetupFeaturesTest, InsertAndInterleaveMedia) {
    struct Case {
        const char* name;
        std::string feature;
        bool interleave;
        int unspecified;
        std::string prefix;
    };
    // PF1, MF1 and Internal contain a named tray and select kNone whatever unspecifiedFlag is;
    // Upper and Lower get kPlain unless unspecifiedFlag is 1.
    const Case cases[] = {
        {"insert, named tray", "Pmed PF1", false, 0, kNone},
        {"insert, multi-purpose feeder", "Pmed MF1", false, 0, kNone},
        {"insert, unnamed tray", "Pmed Upper", false, 0, kPlain},
        {"insert, unnamed tray, no media type", "Pmed Upper", false, 1, kNone},
        {"interleave, internal tray", "Tmed Internal", true, 0, kNone},
        {"interleave, unnamed tray", "Tmed Lower", true, 0, kPlain},
    };
    const std::string code = "<</MediaPosition 1>> setpagedevice\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StageRun run;
        if (c.interleave) {
            run.settings.transparencyinterleavingCode = 1;
        } else {
            run.settings.pageinsertCode = 0;
        }
        run.settings.unspecifiedFlag = c.unspecified;
        run.pass.gammaBlock = "%gamma";
        StageResult result =
            run.run(section(block(c.feature, code) + kDuplex + kMediaType) + kPages);
        // The sheet block keeps its feature line and end; its code line moves into the fragment.
        EXPECT_EQ(result.output,
                  section("[{\n%%BeginFeature: *" + c.feature +
                          "\n%%EndFeature\n} stopped cleartomark\n" + kDuplexOut + kMediaType));
        // The sheet fragment is the guarded medium followed by gammaBlock and a newline; the other
        // kind's fragment stays empty.
        const std::string fragment = guarded(c.prefix + code + "\n") + "%gamma\n";
        EXPECT_EQ(c.interleave ? run.settings.timediaStr : run.settings.pimediaStr, fragment);
        EXPECT_EQ(c.interleave ? run.settings.pimediaStr : run.settings.timediaStr, "");
    }
}

TEST(SetupFeaturesTest, SheetMediumCodeOnTwoLines) {
    StageRun run;
    run.settings.pageinsertCode = 1;
    // Unnamed tray with no dictionary on the second line: the medium falls back to kPlain alone,
    // and with an empty gammaBlock the fragment ends in a bare newline.
    StageResult result = run.run(
        section(block("Pmed Upper", "/t 1 def\n/u 2 def\n") + kDuplex + kMediaType) + kPages);
    EXPECT_EQ(result.output, section("[{\n%%BeginFeature: *Pmed Upper\n%%EndFeature\n} stopped "
                                     "cleartomark\n" +
                                     kDuplexOut + kMediaType));
    EXPECT_EQ(run.settings.pimediaStr, guarded(kPlain) + "\n");

    StageRun named;
    named.settings.pageinsertCode = 1;
    named.run(section(block("Pmed PF2", "/t 1 def\n<</MediaPosition t>> setpagedevice\n") +
                      kDuplex + kMediaType) +
              kPages);
    // Named tray with the dictionary on the second line: kNone, the first line and its added
    // newline, then the second line.
    EXPECT_EQ(named.settings.pimediaStr,
              guarded(kNone + "/t 1 def\n\n<</MediaPosition t>> setpagedevice\n") + "\n");
}

TEST(SetupFeaturesTest, UnknownUserGetsNoUserFileFeatures) {
    StageRun run;
    // Not a local user: the file's AccessCode, PrivatePrint and CustomAccountID are ignored, so
    // the collate block passes and the armed management block loses its lines as when no id is
    // set.
    run.pass.userConfig.localUser = false;
    run.pass.userConfig.lines = {"AccessCode=2468", "PrivatePrint=", "CustomAccountID=77"};
    run.settings.jobTicket->accessCodeFlag = 1;
    run.settings.jobTicket->accountIdFlag = 1;
    const std::string setup = section(kCollate + kTypedManagement + kDuplex + kMediaType);
    StageResult result = run.run(setup + kPages);
    EXPECT_EQ(result.output, section(kCollate + "[{\n%%EndFeature\n} stopped cleartomark\n" +
                                     kDuplexOut + kMediaType));
}

// The orientation line follows the first "%%EndSetup" line, once.
TEST(SetupFeaturesTest, EndSetupAndOrientationLine) {
    struct Case {
        const char* name;
        const char* watermark;
        int orientation;
        int brightness;
        std::string document;
        std::string expected;
        std::string rest;
    };
    const std::string setup = section(kDuplex + kMediaType);
    const std::string early = "%%BeginSetup\n%%EndSetup\n";
    const std::string lateBlocks = kDuplex + kMediaType;
    const std::string turn = "/WMANGLE WMANGLE 90 sub def\n";
    // The turn line follows the first "%%EndSetup" only with the watermark on and orientationFlag
    // 1. With brightness 2 an early "%%EndSetup" is written and passed, and rules still act on
    // blocks among the pages until the next "%%EndSetup". Without that setting, or once the other
    // work is done before the first "%%EndSetup", the stage ends there and the rest stays in the
    // spool.
    const Case cases[] = {
        {"watermark off", "Off", 1, 0, setup + kPages, section(kDuplexOut + kMediaType), kPages},
        {"not turned", "On", 0, 0, setup + kPages, section(kDuplexOut + kMediaType), kPages},
        {"turned", "On", 1, 0, setup + kPages, section(kDuplexOut + kMediaType) + turn, kPages},
        // With colour adjustment the stage reads on past an early end into
        // the pages and handles the blocks it meets there.
        {"early end, colour", "On", 1, 2,
         early + "%%Page: 1 1\n" + lateBlocks + "showpage\n%%EndSetup\n" + kPages,
         early + turn + "%%Page: 1 1\n" + kDuplexOut + kMediaType + "showpage\n%%EndSetup\n",
         kPages},
        {"early end, colour, to the end of the job", "Off", 0, 2,
         early + "%%Page: 1 1\n" + kDuplex + "showpage\n%%Trailer\n%%EOF\n",
         early + "%%Page: 1 1\n" + kDuplexOut + "showpage\n%%Trailer\n%%EOF\n", ""},
        {"early end, no colour", "On", 1, 0, early + lateBlocks + kPages, early + turn,
         lateBlocks + kPages},
        {"early end, colour, nothing left", "On", 1, 2,
         "%%BeginSetup\n" + kCover + kInsert + kInterleave + kDuplex + kMediaType +
             "%%EndSetup\n%%EndSetup\n" + kPages,
         section(kRemoved + kRemoved + kRemoved + kDuplexOut + kMediaType) + turn,
         "%%EndSetup\n" + kPages},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StageRun run;
        std::strcpy(run.settings.watermarkCode, c.watermark);
        run.settings.orientationFlag = c.orientation;
        run.settings.brightnessMonoValue = c.brightness;
        StageResult result = run.run(c.document);
        EXPECT_EQ(result.output, c.expected);
        EXPECT_EQ(result.rest, c.rest);
        // countOf shows the turn line is written at most once, even when the stage passes more
        // than one "%%EndSetup".
        EXPECT_EQ(countOf(result.output, turn),
                  c.expected.find(turn) != std::string::npos ? 1u : 0u);
    }
}

// No rule reads past, takes or replaces a line that ends every block: it
// stays for the loop, which ends the stage at "%%EndSetup".
TEST(SetupFeaturesTest, RulesStopAtSectionLines) {
    // Arms every rule that has a block in the cases below, so each meets a "%%EndSetup" or
    // "%%BeginFeature:" line inside its block.
    auto armAll = [](StageRun& r) {
        r.settings.jobTicket->accessCodeFlag = 1;
        r.settings.jobTicket->accountIdFlag = 1;
        std::strcpy(r.settings.inputSlot, "PF2");
        std::strcpy(r.settings.watermarkCustomText, "W");
        r.settings.covermodeCode = 1;
        r.settings.duplexNum = 1;
    };
    const std::vector<std::string> file = {"AccessCode=1", "CustomAccountID=2"};
    const std::string end = "%%EndSetup\n";
    // When the next line is "%%EndSetup", a rule stops before it: removal still writes its empty
    // feature line, duplex its two lines, and collate and management write what they collected
    // unchanged. Duplex takes the "[{" of a following block as its code line and drops it, hence
    // kMediaType.substr(3). A collate block cut short by another passes, and the inner block gets
    // access code 1.
    const StageCase cases[] = {
        {"removal",
         nullptr,
         {},
         "%%BeginSetup\n%%BeginFeature: *Pmed PF1\n" + end,
         "%%BeginSetup\n%%BeginFeature:\n" + end},
        {"removal, second line",
         nullptr,
         {},
         "%%BeginSetup\n%%BeginFeature: *Pmed PF1\n<<>>pop\n" + end,
         "%%BeginSetup\n%%BeginFeature:\n" + end},
        {"duplex", armAll, file, "%%BeginSetup\n%%BeginFeature: *Duplex None\n" + end,
         "%%BeginSetup\n%%BeginFeature: *Duplex DuplexTumble\n"
         "statusdict begin true setduplexmode true settumble end\n" +
             end},
        {"duplex before the next block", armAll, file,
         "%%BeginSetup\n%%BeginFeature: *Duplex None\n" + kMediaType + end,
         "%%BeginSetup\n%%BeginFeature: *Duplex DuplexTumble\n"
         "statusdict begin true setduplexmode true settumble end\n" +
             kMediaType.substr(3) + end},
        {"collate", armAll, file,
         "%%BeginSetup\n%%BeginFeature: *ZCCollate True\n/HoldType 0\n" + end,
         "%%BeginSetup\n%%BeginFeature: *ZCCollate True\n/HoldType 0\n" + end},
        {"collate meets the next block", armAll, file,
         "%%BeginSetup\n%%BeginFeature: *ZCCollate True\n" + kCollate + end,
         "%%BeginSetup\n%%BeginFeature: *ZCCollate True\n" +
             block("ZCCollate True", kHeldCode.substr(0, kHeldCode.find("(2468)")) +
                                         "(1) put         <</Collate true /CollateDetails "
                                         "UICollateDetails>> setpagedevice\n") +
             end},
        {"management", armAll, file, "%%BeginSetup\n%%BeginFeature: *ZmManagment None\n(5)\n" + end,
         "%%BeginSetup\n%%BeginFeature: *ZmManagment None\n(5)\n" + end},
        {"input slot", armAll, file, "%%BeginSetup\n%%BeginFeature: *InputSlot PF2\n" + end,
         "%%BeginSetup\n%%BeginFeature: *InputSlot PF2\n" + end},
        {"input slot, second line", armAll, file,
         "%%BeginSetup\n%%BeginFeature: *InputSlot PF2\n/t 2 def\n" + end,
         "%%BeginSetup\n%%BeginFeature: *InputSlot PF2\n/t 2 def\n" + end},
        {"watermark text", armAll, file, "%%BeginSetup\n/WMTEXT (X) def\n" + end,
         "%%BeginSetup\n/WMTEXT (W) def\n" + end},
        {"covers", armAll, file, "%%BeginSetup\n%%BeginFeature: *CvrM MF1\n" + end,
         "%%BeginSetup\n%%BeginFeature: *CvrM MF1\n" + end},
        {"covers, second line", armAll, file,
         "%%BeginSetup\n%%BeginFeature: *CvrM MF1\n/t 3 def\n" + end,
         "%%BeginSetup\n%%BeginFeature: *CvrM MF1\n" + end},
        {"media type", armAll, file, "%%BeginSetup\n%%BeginFeature: *MediaType Thick\n" + end,
         "%%BeginSetup\n%%BeginFeature: *MediaType Thick\n" + end},
    };
    for (const StageCase& c : cases) {
        expectStage(c);
    }
}

// A collate or management block that does not reach its end in the setup
// section passes unchanged, and its handler takes the next whole block.
TEST(SetupFeaturesTest, UnfinishedHoldBlocksPassUnchanged) {
    // Arms the collate rule, with the user file giving access code 2468.
    auto accessCode = [](StageRun& r) { r.settings.jobTicket->accessCodeFlag = 1; };
    const std::vector<std::string> file = {"AccessCode=2468"};
    const std::string open = "[{\n%%BeginFeature: *ZCCollate True\n" + kCollateCode;
    // A block cut off by "%%EndSetup" is written as collected; one cut off by the next block's
    // "%%BeginFeature:" line is written too, and that next block is then edited.
    const StageCase cases[] = {
        {"at %%EndSetup", accessCode, file,
         "%%BeginSetup\n" + kDuplex + kMediaType + open + "%%EndSetup\n",
         "%%BeginSetup\n" + kDuplexOut + kMediaType + open + "%%EndSetup\n"},
        {"at the next block", accessCode, file,
         "%%BeginSetup\n" + open + kCollate + kDuplex + kMediaType + "%%EndSetup\n",
         "%%BeginSetup\n" + open + "[{\n" + block("ZCCollate True", kHeldCode).substr(3) +
             kDuplexOut + kMediaType + "%%EndSetup\n"},
    };
    for (const StageCase& c : cases) {
        expectStage(c);
    }

    // At a page comment and at the end of the job.
    StageRun atPage;
    accessCode(atPage);
    atPage.pass.userConfig.lines = file;
    // Makes the stage read on past "%%EndSetup", where the open block meets "%%Page:" and is
    // written unchanged; with no sheets due the stage copies on to the end of the input.
    atPage.settings.brightnessMonoValue = 1;
    StageResult result =
        atPage.run("%%BeginSetup\n" + kDuplex + kMediaType + "%%EndSetup\n" + open + kPages);
    EXPECT_EQ(result.output,
              "%%BeginSetup\n" + kDuplexOut + kMediaType + "%%EndSetup\n" + open + kPages);
    EXPECT_EQ(result.outcome, StageOutcome::kEndOfInput);

    StageRun atEnd;
    accessCode(atEnd);
    atEnd.pass.userConfig.lines = file;
    // Input that ends inside the block also gets the collected text written.
    result = atEnd.run("%%BeginSetup\n" + open);
    EXPECT_EQ(result.output, "%%BeginSetup\n" + open);
    EXPECT_EQ(result.outcome, StageOutcome::kEndOfInput);
}

// A block's text is collected up to kMaxCollectedBlockText bytes; a longer
// block passes unchanged.
TEST(SetupFeaturesTest, CollectedTextLimit) {
    const std::string feature = "%%BeginFeature: *ZCCollate True\n";
    const std::string firstCode = "/HoldType 0 pop pop pop\n";
    for (std::size_t extra : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(extra);
        // Fill lines of 100 bytes up to exactly the limit, plus extra bytes.
        std::string filler;
        // room makes feature, firstCode and filler together exactly kMaxCollectedBlockText + extra
        // bytes: 65536 - 32 - 24 = 65480, so with extra 0 there are 654 lines of 100 bytes and a
        // last line of 80.
        std::size_t room = kMaxCollectedBlockText - feature.size() - firstCode.size() + extra;
        while (room > 100) {
            filler += std::string(99, '%') + "\n";
            room -= 100;
        }
        // The last line holds the 1 to 100 bytes left, its newline included.
        filler += std::string(room - 1, '%') + "\n";
        const std::string document = "%%BeginSetup\n" + feature + firstCode + filler +
                                     "%%EndFeature\n" + kDuplex + kMediaType + "%%EndSetup\n";
        StageRun run;
        run.settings.jobTicket->accessCodeFlag = 1;
        run.pass.userConfig.lines = {"AccessCode=9"};
        StageResult result = run.run(document + kPages);
        // With extra 0 the block fits exactly and is edited, "pop pop pop" becoming "put" padded
        // with spaces; with extra 1 the last filler line would pass the limit, so the collected
        // text is written unchanged.
        const std::string edited = "/HoldType 1 put        \n";
        const std::string expected = "%%BeginSetup\n" + feature +
                                     (extra == 0 ? edited : firstCode) + filler + "%%EndFeature\n" +
                                     kDuplexOut + kMediaType + "%%EndSetup\n";
        EXPECT_EQ(result.output, expected);
    }
}

// Colour adjustment with an early "%%EndSetup": when sheets are due, the
// stage stops at the first page comment outside an embedded document and
// holds it for the page stream; without sheets it reads on and handles the
// duplex block it meets in the page section.
TEST(SetupFeaturesTest, EarlyEndSetupHandsThePageLineOver) {
    // The "%%Page:" and "%%Trailer" lines inside the BeginDocument and EndDocument pair lie in an
    // embedded document and are never held; only the outer "%%Page: 1 1" is.
    const std::string document =
        "%%BeginSetup\n" + kMediaType +
        "%%EndSetup\n"
        "%%BeginDocument: inner.ps\n%%Page: 1 1\n%%Trailer\n%%EndDocument\n"
        "%%Page: 1 1\n" +
        kDuplex + "showpage\n%%Trailer\n%%EOF\n";
    struct Case {
        const char* name;
        std::function<void(StageRun&)> configure;
        bool held;
    };
    const Case cases[] = {
        {"covers", [](StageRun& r) { r.settings.covermodeCode = 1; }, true},
        {"inserts", [](StageRun& r) { r.settings.pageinsertCode = 0; }, true},
        {"interleave", [](StageRun& r) { r.settings.transparencyinterleavingCode = 1; }, true},
        {"no sheets", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StageRun run;
        // Colour mode with a brightness value makes the stage read on past the early "%%EndSetup".
        run.settings.colorMode = 1;
        run.settings.brightnessValue = 10.0f;
        if (c.configure) {
            c.configure(run);
        }
        StageResult result = run.run(document);
        const std::string head =
            "%%BeginSetup\n" + kMediaType +
            "%%EndSetup\n"
            "%%BeginDocument: inner.ps\n%%Page: 1 1\n%%Trailer\n%%EndDocument\n";
        // With sheets due the held line is not written by the stage; the page stream writes it.
        if (c.held) {
            EXPECT_EQ(result.outcome, StageOutcome::kEndLine);
            EXPECT_EQ(result.output, head);
            EXPECT_TRUE(result.held);
            EXPECT_EQ(result.heldLine, "%%Page: 1 1\n");
            // The duplex block of the page section stays as it was.
            EXPECT_EQ(result.rest, kDuplex + "showpage\n%%Trailer\n%%EOF\n");
        } else {
            // Without sheets nothing is held; the duplex block in the page section is rewritten
            // and the stage copies on to the end of the input.
            EXPECT_EQ(result.outcome, StageOutcome::kEndOfInput);
            EXPECT_EQ(result.output,
                      head + "%%Page: 1 1\n" + kDuplexOut + "showpage\n%%Trailer\n%%EOF\n");
            EXPECT_FALSE(result.held);
        }
    }

    // The trailer comment is held like a page comment.
    StageRun trailer;
    trailer.settings.colorMode = 1;
    trailer.settings.hueRed = 0.25f;
    // Covers are due but the document has no cover block, so the work stays open past "%%EndSetup"
    // and the trailer comment is the next line the stage meets.
    trailer.settings.covermodeCode = 1;
    StageResult result = trailer.run("%%BeginSetup\n" + kDuplex + kMediaType +
                                     "%%EndSetup\n"
                                     "%%Trailer\n%%EOF\n");
    EXPECT_EQ(result.output, section(kDuplexOut + kMediaType));
    EXPECT_TRUE(result.held);
    EXPECT_EQ(result.heldLine, "%%Trailer\n");
    EXPECT_EQ(result.rest, "%%EOF\n");

    // Work done in the pages: the stage copies on and still stops there.
    StageRun copying;
    copying.settings.contrastMonoValue = -4;
    copying.settings.covermodeCode = 1;
    // The media type block after "%%EndSetup" finishes the work, and copyToEndSetup then holds the
    // trailer comment instead of writing it.
    result = copying.run("%%BeginSetup\n" + kCover + kInsert + kInterleave + kDuplex +
                         "%%EndSetup\nx\n" + kMediaType + "%%Trailer\n%%EOF\n");
    EXPECT_EQ(result.output, "%%BeginSetup\n" + kCoverOut + kRemoved + kRemoved + kDuplexOut +
                                 "%%EndSetup\nx\n" + kMediaType);
    EXPECT_TRUE(result.held);
    EXPECT_EQ(result.heldLine, "%%Trailer\n");
    EXPECT_EQ(result.rest, "%%EOF\n");
}

// The hand-over through the driver's tail: the held page comment begins the
// page stream (after the cover start text) and reaches the output once;
// without sheets the tail writes it itself.
TEST(SetupFeaturesTest, TailBeginsWithTheHeldPageLine) {
    const std::string pages = "%%Page: 1 1\nshowpage\n%%Trailer\n%%EOF\n";
    const std::string long_line = std::string(5000, 'x') + "\n";
    for (bool due : {true, false}) {
        // The first 12 bytes of pages are "%%Page: 1 1\n", so the spool starts right after the
        // held line; the 5000-byte line checks that a long held line is passed on whole.
        for (const std::string& held : {pages.substr(0, 12), long_line}) {
            SCOPED_TRACE(std::string(due ? "sheets due " : "no sheets ") +
                         std::to_string(held.size()));
            std::string folder = makeScratchFolder("orbfilter-tail");
            writeFile(folder + "/in.ps", pages.substr(12));
            JobSettings settings;
            settings.covermodeCode = due ? 1 : 0;
            OutputPass pass;
            pass.settings = &settings;
            pass.spool = cupsFileOpen((folder + "/in.ps").c_str(), "r");
            pass.output = cupsFileOpen((folder + "/out.ps").c_str(), "w");
            std::memcpy(pass.pendingPageLine.data, held.data(), held.size());
            pass.pendingPageLine.length = held.size();
            pass.pendingPageLineHeld = true;
            // The tail must clear the hold once it has written the line, so the line reaches the
            // output once.
            EXPECT_EQ(runTail(pass), StreamOutcome::kCompleted);
            EXPECT_FALSE(pass.pendingPageLineHeld);
            cupsFileClose(pass.spool);
            cupsFileClose(pass.output);
            // With covers due the page stream opens the cover medium (its
            // fragment is empty here) before the held line.
            const std::string coverStart = due ? "\nsave\ncurrentpagedevice\n\n" : "";
            // With covers due the cover start text comes first, then the held line, then the rest
            // of the spool.
            EXPECT_EQ(readFile(folder + "/out.ps"), coverStart + held + pages.substr(12));
            removeScratchFolder(folder);
        }
    }
}

}  // namespace
