#include "pjl_wrapper.h"

#include "credential.h"
#include "filter_driver.h"

#include <locale.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace {

constexpr char kEnterPostScript[] = "@PJL ENTER LANGUAGE=POSTSCRIPT\n";

// A configuration value as it goes into a PJL line: what a 1024-byte buffer
// formatted with "%s" holds, that is up to the first NUL byte and at most
// 1023 characters.
std::optional<std::string> pjlConfigValue(const UserConfig& config, const char* key) {
    std::optional<std::string> value = lookupUserConfig(config, key);
    if (!value) return std::nullopt;
    const std::size_t nul = value->find('\0');
    if (nul != std::string::npos) value->resize(nul);
    if (value->size() > kPjlValueBufferSize - 1) value->resize(kPjlValueBufferSize - 1);
    return value;
}

std::string safeJobName(const JobSettings& settings) {
    return settings.jobTicket ? blankControlCharacters(settings.jobTicket->jobName)
                              : std::string();
}

std::string safeUserName(const JobSettings& settings) {
    return settings.jobTicket ? blankControlCharacters(settings.jobTicket->userName)
                              : std::string();
}

// The user name inside a quoted PJL value. The requesting user's name is
// chosen by the network client, and a PJL string cannot hold a double quote,
// so each one becomes a single quote and the name can never end the value.
std::string pjlUserName(const JobSettings& settings) {
    std::string name = safeUserName(settings);
    for (char& character : name) {
        if (character == '"') character = kPjlQuoteStandIn;
    }
    return name;
}

bool exceedsThreshold(float value) {
    return std::fabs(static_cast<double>(value)) > kColourAdjustmentThreshold;
}

// One "@PJL SET <name>=%f" line when the value is large enough to matter.
// The device reads "." as the decimal point, so the number is written in the
// C locale whatever locale the process has been switched to.
bool writeAdjustment(cups_file_t* output, const char* format, float value) {
    if (!exceedsThreshold(value)) return true;
    static const locale_t cNumeric = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    const locale_t previous =
        cNumeric != static_cast<locale_t>(0) ? uselocale(cNumeric) : static_cast<locale_t>(0);
    const bool written = writeFormatted(output, format, static_cast<double>(value));
    if (previous != static_cast<locale_t>(0)) uselocale(previous);
    return written;
}

bool writeColourAdjustment(const JobSettings& settings, int optionCount, cups_option_t* options,
                           cups_file_t* output) {
    const char* colourSpace = cupsGetOption("CaColorSpace", optionCount, options);
    if (colourSpace != nullptr && std::strcmp(colourSpace, "1") == 0) {
        return writeAdjustment(output, "@PJL SET ZRGBLEVELR=%f\n", settings.cyanRed) &&
               writeAdjustment(output, "@PJL SET ZRGBLEVELG=%f\n", settings.magentaGreen) &&
               writeAdjustment(output, "@PJL SET ZRGBLEVELB=%f\n", settings.yellowBlue);
    }
    if (settings.colorMode == 0 || std::strcmp(settings.adjustmentCode, "On") != 0) return true;
    if (settings.hueMaster != 0) {
        if (!writeFormatted(output, "@PJL SET ZHUE=%d\n", settings.hueMaster)) return false;
    } else if (!(writeAdjustment(output, "@PJL SET ZHUER=%f\n", settings.hueRed) &&
                 writeAdjustment(output, "@PJL SET ZHUEY=%f\n", settings.hueYellow) &&
                 writeAdjustment(output, "@PJL SET ZHUEG=%f\n", settings.hueGreen) &&
                 writeAdjustment(output, "@PJL SET ZHUEC=%f\n", settings.hueCyan) &&
                 writeAdjustment(output, "@PJL SET ZHUEB=%f\n", settings.hueBlue) &&
                 writeAdjustment(output, "@PJL SET ZHUEM=%f\n", settings.hueMagenta))) {
        return false;
    }
    return writeAdjustment(output, "@PJL SET ZSATURATION=%f\n", settings.saturationValue) &&
           writeAdjustment(output, "@PJL SET ZLIGHTNESS=%f\n", settings.brightnessValue) &&
           writeAdjustment(output, "@PJL SET ZCONTRAST=%f\n", settings.contrastValue);
}

// "@PJL SET <variable>=\"<clear text>\"" for a stored login value; nothing
// when the key is missing or empty, or its value does not decode (a wrong
// login would only fail on the device).
bool writeLoginLine(const UserConfig& config, const char* key, const char* format,
                    cups_file_t* output) {
    std::optional<std::string> stored = pjlConfigValue(config, key);
    if (!stored || stored->empty()) return true;
    std::optional<std::string> clearText = decodeStoredCredential(*stored);
    if (!clearText) return true;
    return writeFormatted(output, format, clearText->c_str());
}

}  // namespace

std::string blankControlCharacters(const std::string& text) {
    std::string safe = text;
    for (char& character : safe) {
        if (isControlCharacter(character)) character = ' ';
    }
    return safe;
}

bool writePjlJobHeader(const JobSettings& settings, int optionCount, cups_option_t* options,
                       const UserConfig& config, cups_file_t* output) {
    if (!writeFormatted(output, "\n%s%s=\"%s\"\n", kPjlUel, "@PJL JOB NAME",
                        safeJobName(settings).c_str())) {
        return false;
    }
    if (!writeFormatted(output, "%s %s\n", "@PJL COMMENT", kVersionText)) return false;
    if (config.localUser) {
        std::optional<std::string> mail = pjlConfigValue(config, "EMailNotification");
        if (mail && !mail->empty() &&
            !writeFormatted(output, "@PJL SET ZJOBFINISHNOTICE=\"%s\"\n", mail->c_str())) {
            return false;
        }
    }
    return writeColourAdjustment(settings, optionCount, options, output);
}

bool writePjlJobSettings(const JobSettings& settings, const UserConfig& config,
                         cups_file_t* output) {
    if (!writeFormatted(output, "@PJL SET JOBNAME=\"%s\"\n", safeJobName(settings).c_str()) ||
        !writeFormatted(output, "@PJL SET USERNAME=\"%s\"\n", pjlUserName(settings).c_str())) {
        return false;
    }
    if (config.localUser) {
        // An empty box name still selects the user box.
        if (std::optional<std::string> box = pjlConfigValue(config, "CustomBox")) {
            if (!writeText(output, "@PJL SET HOLD=ZUSERBOX\n") ||
                !writeFormatted(output, "@PJL SET ZUSERBOXID=\"%s\"\n", box->c_str())) {
                return false;
            }
            std::optional<std::string> password = pjlConfigValue(config, "CustomBoxPassword");
            if (password && !writeFormatted(output, "@PJL SET ZUSERBOXPASSWORD=\"%s\"\n",
                                            password->c_str())) {
                return false;
            }
        }
        if (!writeLoginLine(config, "UserLoginName", "@PJL SET ZLOGINID=\"%s\"\n", output) ||
            !writeLoginLine(config, "UserLoginPass", "@PJL SET ZLOGINPWD=\"%s\"\n", output)) {
            return false;
        }
    }
    return writeText(output, kEnterPostScript);
}

StageOutcome runHeaderStage(OutputPass& pass) {
    const JobSettings& settings = *pass.settings;
    cups_file_t* spool = pass.spool;
    cups_file_t* output = pass.output;
    Line& current = pass.current;
    bool& creatorSeen = pass.creatorSeen;
    // Each of these lines is handled only at its first occurrence; a later
    // one is copied like any other line.
    bool jobNameSeen = false;
    bool readyMessageSeen = false;
    bool enterLanguageSeen = false;
    bool userNameSeen = false;
    bool postScriptSeen = false;
    bool titleSeen = false;
    bool forSeen = false;

    bool firstLine = true;
    while (readLine(spool, current)) {
        // The input's own job opening is replaced by the filter's job header.
        if (firstLine) {
            firstLine = false;
            if (lineBeginsWith(current, kPjlUel)) continue;
        }
        bool written = true;
        if (!jobNameSeen && lineBeginsWith(current, "@PJL JOB NAME")) {
            jobNameSeen = true;
        } else if (!readyMessageSeen && lineBeginsWith(current, "@PJL RDYMSG")) {
            readyMessageSeen = true;
        } else if (!enterLanguageSeen &&
                   lineBeginsWith(current, "@PJL ENTER LANGUAGE=POSTSCRIPT")) {
            enterLanguageSeen = true;
        } else if (!userNameSeen && lineBeginsWith(current, "@PJL SET USERNAME =")) {
            userNameSeen = true;
        } else if (!postScriptSeen && lineBeginsWith(current, "%!PS-Adobe")) {
            postScriptSeen = true;
            written = writePjlJobSettings(settings, pass.userConfig, output) && writeLine(output, current);
        } else if (!titleSeen && lineBeginsWith(current, "%%Title: ")) {
            titleSeen = true;
            written = writeFormatted(output, "%%%%Title: %s\n", safeJobName(settings).c_str());
        } else if (!creatorSeen && lineBeginsWith(current, "%%Creator: ")) {
            creatorSeen = true;
            written = writeLine(output, current);
        } else if (!forSeen && lineBeginsWith(current, "%%For: ")) {
            forSeen = true;
            written = writeFormatted(output, "%%%%For: %s\n", safeUserName(settings).c_str());
        } else if (lineBeginsWith(current, "%%EndComments")) {
            return StageOutcome::kEndLine;
        } else {
            written = writeLine(output, current);
        }
        if (!written) return StageOutcome::kWriteFailed;
    }
    return StageOutcome::kEndOfInput;
}
