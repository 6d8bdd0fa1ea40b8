#include "setup_features.h"

#include "dsc_comments.h"
#include "hold_block.h"
#include "prolog.h"
#include "setup_work.h"

#include <cstring>
#include <string>

namespace {

// The page-device switch in front of every media fragment: paper from the
// tray the fragment selects, chosen when the page is imaged. The second form
// also clears the media type, for trays named in the feature line and for
// jobs that ask for no media type.
constexpr const char* kPlainPrefix =
    "\n<</ManualFeed false /DeferredMediaSelection true >> setpagedevice\n";
constexpr const char* kMediaTypeNonePrefix =
    "\n<</ManualFeed false /MediaType (None) /DeferredMediaSelection true >> setpagedevice\n";

// Interleave and insert feature lines that name one of these trays select
// the tray alone, without the media type.
constexpr const char* kNamedTrays[] = {"PF", "MF", "Internal"};

// A code line this long (line end included) or shorter holds no code.
constexpr std::size_t kEmptyCodeLineLength = 2;

struct SetupStage {
    OutputPass& pass;
    JobSettings& settings;
    SetupWork work;
    bool endOfInput = false;
    bool writeFailed = false;
    // The first "%%EndSetup" line is out, and the orientation line after it.
    bool endSetupWritten = false;
    // Embedded documents open after the first "%%EndSetup", and the depth
    // before the current line.
    int embeddedDepth = 0;
    int currentDepth = 0;
    // A rule stopped at the current line; the loop looks at it before
    // writing it.
    bool examineCurrent = false;
};

Line& current(SetupStage& stage) {
    return stage.pass.current;
}

void write(SetupStage& stage, const std::string& text) {
    if (!writeBytes(stage.pass.output, text.data(), text.size())) {
        stage.writeFailed = true;
    }
}

// Writes the current line; the first "%%EndSetup" line is followed by the
// watermark's orientation line.
void writeCurrent(SetupStage& stage) {
    if (!writeLine(stage.pass.output, current(stage))) {
        stage.writeFailed = true;
    }
    if (!stage.endSetupWritten && lineBeginsWith(current(stage), "%%EndSetup")) {
        stage.endSetupWritten = true;
        if (!writeOrientationLine(stage.pass)) {
            stage.writeFailed = true;
        }
    }
}

// Reads the next line into the current one; false at the end of the input.
bool advance(SetupStage& stage) {
    if (!readLine(stage.pass.spool, current(stage))) {
        stage.endOfInput = true;
        return false;
    }
    if (stage.endSetupWritten) {
        stage.currentDepth = stage.embeddedDepth;
        trackEmbeddedDocument(stage.embeddedDepth, current(stage).data, current(stage).length);
    }
    return true;
}

// Lines that end a feature block whatever it holds: no rule reads past,
// consumes or replaces one.
bool endsEveryBlock(const Line& line) {
    return lineBeginsWith(line, "%%EndSetup") || lineBeginsWith(line, "%%Page:") ||
           lineBeginsWith(line, "%%Trailer") || lineBeginsWith(line, "%%BeginFeature:");
}

// Reads the next line of a feature block. False when there is none: the
// input ended, or the line ends every block (it stays current and the loop
// looks at it next).
bool takeBlockLine(SetupStage& stage) {
    if (!advance(stage)) {
        return false;
    }
    if (endsEveryBlock(current(stage))) {
        stage.examineCurrent = true;
        return false;
    }
    return true;
}

std::string currentText(SetupStage& stage) {
    return std::string(current(stage).data, current(stage).length);
}

bool containsText(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// A first code line that is not a page-device dictionary of its own
// continues on a second line.
bool needsSecondCodeLine(const std::string& firstCodeLine) {
    return firstCodeLine.size() > kEmptyCodeLineLength && !containsText(firstCodeLine, "<<");
}

bool hasMonochromeAdjustment(const JobSettings& settings) {
    return settings.colorMode == 0 &&
           (settings.brightnessMonoValue != 0 || settings.contrastMonoValue != 0);
}

const char* pageDevicePrefix(const JobSettings& settings) {
    return settings.unspecifiedFlag == 1 ? kMediaTypeNonePrefix : kPlainPrefix;
}

// A fragment run so that a tray the device lacks does not end the job.
std::string guarded(const std::string& fragment) {
    return "\nmark{\n" + fragment + "\n}stopped cleartomark\n";
}

// The block of an extra sheet the job does not use: the feature line and
// its code line go, an empty feature comment stays.
void removeBlock(SetupStage& stage) {
    if (takeBlockLine(stage)) {
        takeBlockLine(stage);
    }
    write(stage, "%%BeginFeature:\n");
}

// Collects the current line and the block's lines up to the one that holds
// "%%EndFeature" (left current, not collected). False when the block ends
// otherwise: at the end of the input, at a line that ends every block, or
// when its text would pass kMaxCollectedBlockText.
bool collectBlock(SetupStage& stage, std::string& text) {
    text = currentText(stage);
    while (takeBlockLine(stage)) {
        if (lineContains(current(stage), "%%EndFeature")) {
            return true;
        }
        if (text.size() + current(stage).length > kMaxCollectedBlockText) {
            return false;
        }
        text += currentText(stage);
    }
    return false;
}

void collateAndHold(SetupStage& stage) {
    std::string block;
    if (!collectBlock(stage, block)) {
        write(stage, block);  // unchanged; the handler waits for a whole block
        return;
    }
    const UserConfig& config = stage.pass.userConfig;
    bool replaced = false;
    if (configuredValue(config, "PrivatePrint")) {
        block = kPrivatePrintBlock;
        replaced = true;
    }
    std::optional<std::string> accessCode = configuredValue(config, "AccessCode");
    if (accessCode && !accessCode->empty()) {
        block = holdUnderAccessCode(block, *accessCode);
    }
    write(stage, block);
    if (!replaced) {
        writeCurrent(stage);
    }
    takeBlockLine(stage);
    stage.work.clear(kWorkCollateHold);
}

void managementNumber(SetupStage& stage) {
    std::string block;
    if (!collectBlock(stage, block)) {
        write(stage, block);
        return;
    }
    std::optional<std::string> accountId =
        configuredValue(stage.pass.userConfig, "CustomAccountID");
    if (!accountId) {
        return;  // the block's lines go; its "%%EndFeature" line stays current
    }
    write(stage, managementNumberBlock(*accountId));
    takeBlockLine(stage);
    stage.work.clear(kWorkManagementNumber);
}

// Input slot and media type keep their code in the document and copy it
// into a fragment: the block's code line, or its two code lines when the
// second holds the dictionary, else noDictionary. The last code line read
// stays current for the loop to write.
std::string keptCode(SetupStage& stage, const char* noDictionary) {
    writeCurrent(stage);
    if (!takeBlockLine(stage)) {
        return std::string();
    }
    std::string first = currentText(stage);
    if (!needsSecondCodeLine(first)) {
        return first;
    }
    writeCurrent(stage);
    bool second = takeBlockLine(stage);
    return second && lineContains(current(stage), "<<") ? first + currentText(stage) : noDictionary;
}

void inputSlot(SetupStage& stage) {
    JobSettings& settings = stage.settings;
    settings.inputTrayStr = keptCode(stage, "");
    settings.cvmediaStr = pageDevicePrefix(settings) + settings.inputTrayStr + "\n";
    if (hasMonochromeAdjustment(settings)) {
        settings.cvmediaStr += stage.pass.gammaBlock + "\n";
    }
    stage.work.clear(kWorkInputSlot);
}

void duplex(SetupStage& stage) {
    static const char* const kFeatureLines[] = {
        "%%BeginFeature: *Duplex None\n",
        "%%BeginFeature: *Duplex DuplexTumble\n",
        "%%BeginFeature: *Duplex DuplexNoTumble\n",
    };
    static const char* const kCodeLines[] = {
        "statusdict begin false setduplexmode false settumble end\n",
        "statusdict begin true setduplexmode true settumble end\n",
        "statusdict begin true setduplexmode false settumble end\n",
    };
    const int choice = stage.settings.duplexNum == 1 || stage.settings.duplexNum == 2
                           ? stage.settings.duplexNum
                           : 0;
    write(stage, kFeatureLines[choice]);
    bool codeLine = takeBlockLine(stage);  // the document's code line is dropped
    write(stage, kCodeLines[choice]);
    if (codeLine) {
        takeBlockLine(stage);
    }
    stage.work.clear(kWorkDuplex);
}

void watermarkText(SetupStage& stage) {
    write(stage,
          "/WMTEXT (" + postScriptStringBody(stage.settings.watermarkCustomText) + ") def\n");
    takeBlockLine(stage);
    stage.work.clear(kWorkWatermarkText);
}

void covers(SetupStage& stage) {
    JobSettings& settings = stage.settings;
    const int code = settings.covermodeCode;
    const std::string blank = std::string(blankSide(stage.pass)) + "\n";
    const std::string gamma = stage.pass.gammaBlock + "\n";
    const std::string prefix = pageDevicePrefix(settings);
    writeCurrent(stage);
    bool open = takeBlockLine(stage);
    std::string front;
    std::string back;
    if ((code & kCoverBits) != 0) {
        const std::string first = open ? currentText(stage) : std::string();
        front = prefix + "%%front cover\n" + first + "\n";
        back = prefix + "%%back cover\n" + first + "\n";
        if (open && needsSecondCodeLine(first)) {
            open = takeBlockLine(stage);
            if (open && lineContains(current(stage), "<<")) {
                front += currentText(stage);
                back += currentText(stage);
            } else {
                front = prefix + "%%front cover\n";
                back = prefix + "%%back cover\n";
            }
            if (open && lineContains(current(stage), "} ")) {
                writeCurrent(stage);
            }
        }
    }
    front = guarded(front);
    back = guarded(back);

    if ((code & kBackPage1) != 0 && (code & kBackPage2) == 0) {
        back += blank + gamma;
    } else if ((code & kBlankBackBit) != 0) {
        back += settings.duplexFlag == 1 ? blank + blank + gamma : blank + gamma;
    }
    if (((code & kFrontPage2) != 0 && (code & kFrontPage1) == 0) ||
        (code & (kBlankFrontBit | kBlankBackBit)) != 0) {
        front += blank + gamma;
    }
    if (settings.jobTicket != nullptr && settings.jobTicket->pageCount == 2 &&
        (code & kFrontPageBits) == kFrontPageBits && (code & kBackPageBits) != 0) {
        back = "\nsetpagedevice\n" + back + "\n" + blank;
    }
    settings.frontCoverStr = front;
    settings.backCoverStr = back;
    if (open) {
        takeBlockLine(stage);  // the code line does not stay in the document
    }
    stage.work.clear(kWorkCovers);
}

// Interleave and insert sheets: the medium of the extra sheet.
void sheetMedium(SetupStage& stage, std::string& fragment, unsigned bit) {
    JobSettings& settings = stage.settings;
    bool namedTray = false;
    for (const char* tray : kNamedTrays) {
        namedTray = namedTray || lineContains(current(stage), tray);
    }
    const std::string prefix = namedTray ? kMediaTypeNonePrefix : pageDevicePrefix(settings);
    writeCurrent(stage);
    bool open = takeBlockLine(stage);
    const std::string first = open ? currentText(stage) : std::string();
    std::string medium = prefix + first + "\n";
    if (open && needsSecondCodeLine(first)) {
        open = takeBlockLine(stage);
        if (open && lineContains(current(stage), "<<")) {
            medium += currentText(stage);
        } else {
            medium =
                namedTray || settings.unspecifiedFlag == 1 ? kMediaTypeNonePrefix : kPlainPrefix;
        }
        if (open && lineContains(current(stage), "} ")) {
            writeCurrent(stage);
        }
    }
    fragment = guarded(medium) + stage.pass.gammaBlock + "\n";
    if (open) {
        takeBlockLine(stage);
    }
    stage.work.clear(bit);
}

void mediaType(SetupStage& stage) {
    stage.settings.mediaTypeStr = keptCode(stage, "\n");
    stage.settings.cvmediaStr = " ";
    stage.work.clear(kWorkMediaType);
}

// Gives the current line to the first rule that takes it; a line no rule
// takes stays current.
void applyFirstRule(SetupStage& stage) {
    SetupWork& work = stage.work;
    const JobSettings& settings = stage.settings;
    const Line& line = current(stage);
    if (work.removeCoverBlock && lineContains(line, "%%BeginFeature: *CvrM")) {
        removeBlock(stage);
        work.removeCoverBlock = false;
    } else if (work.removeInsertBlock && lineContains(line, "%%BeginFeature: *Pmed")) {
        removeBlock(stage);
        work.removeInsertBlock = false;
    } else if (work.removeInterleaveBlock && lineContains(line, "%%BeginFeature: *Tmed")) {
        removeBlock(stage);
        work.removeInterleaveBlock = false;
    } else if (work.has(kWorkCollateHold) && lineContains(line, "*ZCCollate")) {
        collateAndHold(stage);
    } else if (work.has(kWorkInputSlot) && lineContains(line, "%%BeginFeature: *InputSlot")) {
        inputSlot(stage);
    } else if (work.has(kWorkDuplex) && lineContains(line, "%%BeginFeature: *Duplex")) {
        duplex(stage);
    } else if (work.has(kWorkManagementNumber) &&
               (lineContains(line, "*ZmManagment") || lineContains(line, "*CustomZmManagment"))) {
        managementNumber(stage);
    } else if (work.has(kWorkWatermarkText) && lineContains(line, "/WMTEXT")) {
        watermarkText(stage);
    } else if (work.has(kWorkCovers) && settings.covermodeCode != 0 &&
               lineContains(line, "%%BeginFeature: *CvrM")) {
        covers(stage);
    } else if (work.has(kWorkInterleaveMedia) && settings.transparencyinterleavingCode != 0 &&
               lineContains(line, "%%BeginFeature: *Tmed")) {
        sheetMedium(stage, stage.settings.timediaStr, kWorkInterleaveMedia);
    } else if (work.has(kWorkInsertMedia) && settings.pageinsertCode >= 0 &&
               lineContains(line, "%%BeginFeature: *Pmed")) {
        sheetMedium(stage, stage.settings.pimediaStr, kWorkInsertMedia);
    } else if (work.has(kWorkMediaType) && lineContains(line, "%%BeginFeature: *MediaType")) {
        mediaType(stage);
    }
}

StageOutcome outcomeOf(const SetupStage& stage, StageOutcome reached) {
    return stage.writeFailed ? StageOutcome::kWriteFailed : reached;
}

// When the page stream is due, the stage never reads into the pages: it
// stops, once the setup section is out, at the job's first page or trailer
// comment, which the tail hands to the page stream.
bool holdsPageLine(SetupStage& stage) {
    const Line& line = current(stage);
    if (!stage.endSetupWritten || !sheetsDue(stage.settings) ||
        !isPageOrTrailerMarker(stage.currentDepth, line.data, line.length)) {
        return false;
    }
    stage.pass.pendingPageLine = line;
    stage.pass.pendingPageLineHeld = true;
    return true;
}

StageOutcome finishAtEndSetup(SetupStage& stage) {
    writeCurrent(stage);
    return outcomeOf(stage, StageOutcome::kEndLine);
}

// Nothing left to do: copies lines up to the "%%EndSetup" line (or a page
// line the page stream takes) and ends the stage.
StageOutcome copyToEndSetup(SetupStage& stage) {
    for (;;) {
        if (lineBeginsWith(current(stage), "%%EndSetup")) {
            return finishAtEndSetup(stage);
        }
        if (holdsPageLine(stage)) {
            return outcomeOf(stage, StageOutcome::kEndLine);
        }
        writeCurrent(stage);
        if (stage.writeFailed) {
            return StageOutcome::kWriteFailed;
        }
        if (!advance(stage)) {
            return StageOutcome::kEndOfInput;
        }
    }
}

}  // namespace

StageOutcome runSetupStage(OutputPass& pass) {
    SetupStage stage{pass, *pass.settings, SetupWork{}};
    applyOnePageCoverRule(stage.settings);
    stage.work = planSetupWork(stage.settings);
    for (;;) {
        if (stage.writeFailed) {
            return StageOutcome::kWriteFailed;
        }
        if (stage.endOfInput) {
            return StageOutcome::kEndOfInput;
        }
        if (stage.work.done()) {
            return copyToEndSetup(stage);
        }
        if (!stage.examineCurrent) {
            writeCurrent(stage);
            if (!advance(stage)) {
                continue;
            }
        }
        stage.examineCurrent = false;
        const Line& line = current(stage);
        if (lineBeginsWith(line, "%%EndSetup")) {
            // Colour adjustment reads on past an early end of the setup
            // section while other work remains.
            if (stage.work.has(kWorkColour)) {
                stage.work.clear(kWorkColour);
                continue;
            }
            return finishAtEndSetup(stage);
        }
        if (holdsPageLine(stage)) {
            return outcomeOf(stage, StageOutcome::kEndLine);
        }
        if (lineBeginsWith(line, "%%Page:") || lineBeginsWith(line, "%%Trailer")) {
            continue;  // no rule takes a page or trailer comment
        }
        applyFirstRule(stage);
    }
}
