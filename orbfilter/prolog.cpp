#include "prolog.h"

#include "macro_resource.h"
#include "text_helpers.h"
#include "watermark_procedures.h"

#include <cstring>

namespace {

// CUPS's own prolog line for page borders and number-up: from here on the
// job's userdict holds ESPshowpage.
constexpr const char kEspShowpageLine[] = "userdict/ESPshowpage/showpage load put";

// The page-end definitions of the producers the prolog stage knows.
constexpr const char kPageEndName[] = "/ep";
constexpr const char kQuarkPageEnd[] = "/QXEndPage";
constexpr const char kMakerPageEnd[] = "/endp";
constexpr const char kMakerRestore[] = "pm restore";
constexpr const char kAgmPageEnd[] = "/pgrs";

constexpr const char kBrightnessPageEnd[] = "/ep{pgsave restore ZPDLBASE begin SHOWPAGE end}def\n";
constexpr const char kQuarkHook[] =
    "/QXEndPage{bu WMTRANSPARENT {DrawWatermark}{DrawOverlay}ifelse}def\n";
constexpr const char kMakerHook[] = "pm restore WMTRANSPARENT {DrawWatermark}{DrawOverlay}ifelse\n";
constexpr const char kAgmHook[] =
    "//Adobe_AGM_Core/AGMCORE_save get restore save WMTRANSPARENT {DrawWatermark}{DrawOverlay}"
    "ifelse restore\n";

// A "/Pages " line sets the page count only with a count a document can have.
constexpr uint32_t kMinPagesValue = 1;
constexpr uint32_t kMaxPagesValue = 99999;

// The number of a "/Pages " line, read as firstNumber reads it (the first run
// of digits that makes a non-zero number), but held just above the largest
// count a document can have instead of wrapping around: a huge number can
// never come out as a small one.
uint32_t pagesLineNumber(const Line& line) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < line.length; ++i) {
        const char c = line.data[i];
        if (c >= '0' && c <= '9') {
            value = value * 10u + static_cast<uint32_t>(c - '0');
            if (value > kMaxPagesValue) {
                return kMaxPagesValue + 1;
            }
        } else if (value != 0) {
            break;
        }
    }
    return value;
}

bool watermarkOn(const JobSettings& settings) {
    return std::strcmp(settings.watermarkCode, "On") == 0;
}

// Reads the next line of the pre-prolog or prolog stage, noting a line that
// gives the job ESPshowpage.
bool readStageLine(OutputPass& pass) {
    if (!readLine(pass.spool, pass.current)) {
        return false;
    }
    if (lineBeginsWith(pass.current, kEspShowpageLine)) {
        pass.espShowpageDefined = true;
    }
    return true;
}

bool isEndProlog(const Line& line) {
    return lineBeginsWith(line, "%%EndProlog");
}

bool writeGlobalHook(OutputPass& pass) {
    if (!writeText(pass.output, kGlobalShowpageHook)) {
        return false;
    }
    pass.hookInstalled = true;
    pass.espShowpageDefined = true;
    return true;
}

// How a prolog rule left the stage.
enum class RuleEnd {
    kReadNext,     // the rule is done; the next line is to be read and examined
    kAtEndProlog,  // the rule stopped at a "%%EndProlog" line, left unwritten in current
    kEndOfInput,
    kWriteFailed,
};

// A line a rule reads on without examining: kReadNext when it is in current
// for the rule to write (or replace), kAtEndProlog when it ends the prolog.
RuleEnd readOn(OutputPass& pass) {
    if (!readStageLine(pass)) {
        return RuleEnd::kEndOfInput;
    }
    return isEndProlog(pass.current) ? RuleEnd::kAtEndProlog : RuleEnd::kReadNext;
}

RuleEnd written(bool ok) {
    return ok ? RuleEnd::kReadNext : RuleEnd::kWriteFailed;
}

// Writes the line in current and reads the next one on.
RuleEnd writeAndReadOn(OutputPass& pass) {
    return writeLine(pass.output, pass.current) ? readOn(pass) : RuleEnd::kWriteFailed;
}

// Reads the next line and passes it on unexamined.
RuleEnd passOnNextLine(OutputPass& pass) {
    const RuleEnd next = readOn(pass);
    return next == RuleEnd::kReadNext ? written(writeLine(pass.output, pass.current)) : next;
}

// Rule 3: the page end is the hook; the line after it passes unexamined.
RuleEnd applyQuarkRule(OutputPass& pass) {
    if (!writeText(pass.output, kQuarkHook)) {
        return RuleEnd::kWriteFailed;
    }
    pass.hookInstalled = true;
    return passOnNextLine(pass);
}

// Rule 5: the third line, when it restores the page's state, draws the mark
// after it; the fourth passes unexamined.
RuleEnd applyMakerRule(OutputPass& pass) {
    RuleEnd next = writeAndReadOn(pass);
    if (next == RuleEnd::kReadNext) {
        next = writeAndReadOn(pass);
    }
    if (next != RuleEnd::kReadNext) {
        return next;
    }
    if (lineBeginsWith(pass.current, kMakerRestore)) {
        if (!writeText(pass.output, kMakerHook)) {
            return RuleEnd::kWriteFailed;
        }
        pass.hookInstalled = true;
        pass.settings->pdfFlag = 1;
    } else if (!writeLine(pass.output, pass.current)) {
        return RuleEnd::kWriteFailed;
    }
    return passOnNextLine(pass);
}

// Rule 6: the line after the page-end name becomes the hook; the line after
// that passes unexamined.
RuleEnd applyAgmRule(OutputPass& pass) {
    const RuleEnd next = writeAndReadOn(pass);
    if (next != RuleEnd::kReadNext) {
        return next;
    }
    if (!writeText(pass.output, kAgmHook)) {
        return RuleEnd::kWriteFailed;
    }
    pass.settings->pdfFlag = 1;
    pass.hookInstalled = true;
    return passOnNextLine(pass);
}

// Applies the first rule of the prolog table that matches the line in current.
RuleEnd applyPrologRule(OutputPass& pass, bool watermark) {
    const JobSettings& settings = *pass.settings;
    const Line& line = pass.current;
    if (isPageEndDefinition(line.data, line.length)) {
        if (settings.colorMode == 0 &&
            (settings.brightnessMonoValue != 0 || settings.contrastMonoValue != 0)) {
            return written(writeText(pass.output, kBrightnessPageEnd));
        }
        return written(writeLine(pass.output, line));
    }
    if (!watermark || pass.hookInstalled) {
        return written(writeLine(pass.output, line));
    }
    if (lineBeginsWith(line, kQuarkPageEnd)) {
        return applyQuarkRule(pass);
    }
    if (settings.pdfFlag != 0) {
        return written(writeLine(pass.output, line));
    }
    if (lineBeginsWith(line, kMakerPageEnd)) {
        return applyMakerRule(pass);
    }
    if (lineBeginsWith(line, kAgmPageEnd)) {
        return applyAgmRule(pass);
    }
    return written(writeLine(pass.output, line));
}

// Index of the first byte after a PostScript string literal that opens at
// position (nested parentheses, backslash escapes); length when it does not
// close on the line.
std::size_t skipStringLiteral(const char* bytes, std::size_t length, std::size_t position) {
    int depth = 0;
    for (; position < length; ++position) {
        const char c = bytes[position];
        if (c == '\\') {
            ++position;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return position + 1;
        }
    }
    return length;
}

}  // namespace

bool isPageEndDefinition(const char* bytes, std::size_t length) {
    const std::size_t nameLength = std::strlen(kPageEndName);
    if (!beginsWith(bytes, length, kPageEndName)) {
        return false;
    }
    std::size_t position = nameLength;
    while (position < length && (bytes[position] == ' ' || bytes[position] == '\t')) {
        ++position;
    }
    if (position >= length || bytes[position] != '{') {
        return false;
    }
    // The procedure's braces close on this line; braces inside strings and
    // comments do not count.
    int depth = 0;
    while (position < length) {
        const char c = bytes[position];
        if (c == '(') {
            position = skipStringLiteral(bytes, length, position);
            continue;
        }
        if (c == '%') {
            break;
        }
        if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return true;
        }
        ++position;
    }
    return false;
}

void buildGammaBlock(const JobSettings& settings, std::string& gammaBlock) {
    // The transfer block this slot is for needs colour mode 0 with the
    // adjustment on, which intake never produces; the slot stays empty.
    (void)settings;
    gammaBlock.clear();
}

StageOutcome runPrePrologStage(OutputPass& pass) {
    JobSettings& settings = *pass.settings;
    if (!writeLine(pass.output, pass.current)) {
        return StageOutcome::kWriteFailed;
    }
    bool pagesLineSeen = false;
    while (readStageLine(pass)) {
        const Line& line = pass.current;
        if (lineBeginsWith(line, "%%BeginProlog")) {
            bool ok = true;
            if (watermarkOn(settings)) {
                ok = writeText(pass.output,
                               watermarkDictionaryText(settings.watermarkCustomText).c_str()) &&
                     writeText(pass.output, kWatermarkProcedures);
            }
            if (ok && settings.colorMode == 0) {
                ok = writeText(pass.output, kMacroResource);
            }
            return ok ? StageOutcome::kEndLine : StageOutcome::kWriteFailed;
        }
        if (!pagesLineSeen && lineBeginsWith(line, "/Pages ")) {
            pagesLineSeen = true;
            const uint32_t value = pagesLineNumber(line);
            if (value >= kMinPagesValue && value <= kMaxPagesValue) {
                settings.jobTicket->pageCount = static_cast<int>(value);
            }
        }
        if (!writeLine(pass.output, line)) {
            return StageOutcome::kWriteFailed;
        }
    }
    return StageOutcome::kEndOfInput;
}

StageOutcome runPrologStage(OutputPass& pass) {
    JobSettings& settings = *pass.settings;
    settings.pdfFlag = 0;
    pass.hookInstalled = false;
    const bool watermark = watermarkOn(settings);

    // With the watermark on, the "%%BeginProlog" line and the first line of
    // the prolog are written without the rules; before CUPS's ESPshowpage
    // line the global hook goes first when the document names no creator.
    if (watermark) {
        if (!writeLine(pass.output, pass.current)) {
            return StageOutcome::kWriteFailed;
        }
        if (!readStageLine(pass)) {
            return StageOutcome::kEndOfInput;
        }
        if (!isEndProlog(pass.current)) {
            if (!pass.creatorSeen && lineBeginsWith(pass.current, kEspShowpageLine) &&
                !writeGlobalHook(pass)) {
                return StageOutcome::kWriteFailed;
            }
            if (!writeLine(pass.output, pass.current)) {
                return StageOutcome::kWriteFailed;
            }
            if (!readStageLine(pass)) {
                return StageOutcome::kEndOfInput;
            }
        }
    }

    while (!isEndProlog(pass.current)) {
        switch (applyPrologRule(pass, watermark)) {
            case RuleEnd::kReadNext:
                if (!readStageLine(pass)) {
                    return StageOutcome::kEndOfInput;
                }
                break;
            case RuleEnd::kAtEndProlog:
                break;
            case RuleEnd::kEndOfInput:
                return StageOutcome::kEndOfInput;
            case RuleEnd::kWriteFailed:
                return StageOutcome::kWriteFailed;
        }
    }
    return StageOutcome::kEndLine;
}

StageOutcome runBetweenStage(OutputPass& pass) {
    if (watermarkOn(*pass.settings) && !pass.hookInstalled && !writeGlobalHook(pass)) {
        return StageOutcome::kWriteFailed;
    }
    return copyLinesUntil(pass.spool, pass.output, pass.current, "%%BeginSetup");
}

bool writeOrientationLine(OutputPass& pass) {
    const JobSettings& settings = *pass.settings;
    if (!watermarkOn(settings) || settings.orientationFlag == 0) {
        return true;
    }
    return writeText(pass.output, "/WMANGLE WMANGLE 90 sub def\n");
}
