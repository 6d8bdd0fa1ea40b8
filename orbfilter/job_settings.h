// The job's settings: one JobSettings record per job, filled from the CUPS
// option list, the filter arguments and the user's configuration file, plus
// the small string helpers that the filter stages share.
#ifndef ORBFILTER_JOB_SETTINGS_H
#define ORBFILTER_JOB_SETTINGS_H

#include "text_helpers.h"

#include <cups/cups.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>


// Longest job name the device shows; titles and configured names are cut to it.
constexpr std::size_t kJobNameMaxLength = 80;

// Size of the buffer the time-stamped job name is composed in.
constexpr std::size_t kStampedJobNameSize = 81;

// Length of the "%y%m%d %H%M%S" time stamp plus the blank before it and the
// terminator: what stampJobName keeps free of the job name.
constexpr std::size_t kStampReserve = 15;

// The user configuration file's path must fit this buffer (terminator included).
constexpr std::size_t kUserConfigPathSize = 256;

// Folder that holds one folder per user with one "<queue>.cfg" file per queue.
constexpr const char* kDefaultUserConfigRoot = "/usr/share/velmora";

// The filter's arguments, in the CUPS filter order.
// The range of a colour adjustment option: every value the job gives is
// clamped into it, so the device never gets a number it does not offer. The
// ranges are those of the product PPDs' choices (a test compares the two).
struct ColourOptionRange {
    const char* option;
    int lowest;
    int highest;
};
constexpr int kColourAdjustmentLowest = -10;
constexpr int kColourAdjustmentHighest = 10;
constexpr ColourOptionRange kColourOptionRanges[] = {
    {"Cabt", kColourAdjustmentLowest, kColourAdjustmentHighest},
    {"Cact", kColourAdjustmentLowest, kColourAdjustmentHighest},
    {"Cast", kColourAdjustmentLowest, kColourAdjustmentHighest},
    {"CaHueMaster", kColourAdjustmentLowest, kColourAdjustmentHighest},
    {"CaHr", kColourAdjustmentLowest, kColourAdjustmentHighest},
    {"CaHy", kColourAdjustmentLowest, kColourAdjustmentHighest},
    {"CaHg", kColourAdjustmentLowest, kColourAdjustmentHighest},
    {"CaHc", kColourAdjustmentLowest, kColourAdjustmentHighest},
    {"CaHb", kColourAdjustmentLowest, kColourAdjustmentHighest},
    {"CaHm", kColourAdjustmentLowest, kColourAdjustmentHighest},
    {"CaCR", kColourAdjustmentLowest, kColourAdjustmentHighest},
    {"CaMG", kColourAdjustmentLowest, kColourAdjustmentHighest},
    {"CaYB", kColourAdjustmentLowest, kColourAdjustmentHighest},
};

// The range of a colour adjustment option, or nullptr for another option.
const ColourOptionRange* colourOptionRange(const char* name);

// The value of a colour adjustment option as the device may take it: 0 when
// the option is absent or its number is not finite (such as 1e39, which
// does not fit a float), else the number clamped to the option's range.
double colourAdjustment(const char* name, int optionCount, cups_option_t* options);

constexpr int kArgQueue = 0;
constexpr int kArgJobId = 1;
constexpr int kArgUser = 2;
constexpr int kArgTitle = 3;
constexpr int kArgCopies = 4;
constexpr int kArgOptions = 5;
constexpr int kFilterArgumentCount = 6;

// The bits of covermodeCode: 0x01 and 0x02 concern the front cover, 0x04
// and 0x08 the back cover. A page bit puts one document page on a cover
// side; 0x02 without 0x01 (and 0x04 without 0x08) leaves a blank side
// before the page.
constexpr int kFrontPage1 = 0x01;
constexpr int kFrontPage2 = 0x02;
constexpr int kBackPage1 = 0x04;
constexpr int kBackPage2 = 0x08;
constexpr int kFrontPageBits = kFrontPage1 | kFrontPage2;
constexpr int kBackPageBits = kBackPage1 | kBackPage2;
constexpr int kPageBits = kFrontPageBits | kBackPageBits;
// A blank front cover, printed whole at the start; a blank back cover (with
// a blank front cover unless a front page bit is set, see startCovers).
constexpr int kBlankFrontBit = 0x10;
constexpr int kBlankBackBit = 0x20;
constexpr int kCoverBits = kPageBits | kBlankFrontBit | kBlankBackBit;

// The job's identity.
struct JobTicket {
    int accessCodeFlag = 0;   // an access code or a custom box was requested
    std::string jobName;      // cleaned job name for the PJL header
    int rotation = 0;         // option "Rot"; 7 asks for collate and hold
    int accountIdFlag = 0;    // the user configuration holds "CustomAccountID"
    int pageCount = 0;        // from the document's "%%Pages:" or "/Pages " line
    std::string userName;     // requesting user, backslash escapes removed
};

// Everything one job asks for. A new record has every number 0 and every
// text empty, except nup (1) and pageinsertCode (-1). On/Off fields hold
// exactly "On" or "Off" once intake has run; readers test for exactly "On".
struct JobSettings {
    std::unique_ptr<JobTicket> jobTicket;
    char watermarkCode[kSettingTextSize] = {};
    char watermarkCustomText[kSettingTextSize] = {};
    int covermodeCode = 0;                 // bit set: 0x01/0x02 front, 0x04/0x08 back, 0x10/0x20 blank covers
    int covermodeButtonState = 0;          // 2 = both covers wanted
    int transparencyinterleavingCode = 0;  // 0 off, 1 blank sheet, 2 page printed again
    int pageinsertCode = -1;               // -1 none, 0..3 insert modes
    int duplexNum = 0;                     // 0 one-sided, 1 short edge, 2 long edge
    int nup = 1;
    char adjustmentCode[kSettingTextSize] = {};
    int colorMode = 0;                     // 1 colour adjustment set, 0 monochrome set
    float brightnessValue = 0.0f;
    float contrastValue = 0.0f;
    int brightnessMonoValue = 0;
    int contrastMonoValue = 0;
    int hueMaster = 0;
    float hueRed = 0.0f;
    float hueYellow = 0.0f;
    float hueGreen = 0.0f;
    float hueCyan = 0.0f;
    float hueBlue = 0.0f;
    float hueMagenta = 0.0f;
    float saturationValue = 0.0f;
    float cyanRed = 0.0f;
    float magentaGreen = 0.0f;
    float yellowBlue = 0.0f;
    char inputSlot[kSettingTextSize] = {};
    char pageinsertValue[kSettingTextSize] = {};  // comma-separated page numbers
    char pageinsertState[kSettingTextSize] = {};
    // Page-device fragments composed by the setup stage and used by the sheet
    // stages. They grow with what the document's feature code holds, so
    // PostScript text is never cut.
    std::string frontCoverStr;
    std::string backCoverStr;
    std::string cvmediaStr;
    std::string timediaStr;
    std::string pimediaStr;
    std::string inputTrayStr;
    std::string mediaTypeStr;
    int duplexFlag = 0;
    int pdfFlag = 0;
    int unspecifiedFlag = 0;
    int orientationFlag = 0;
    int borderFlag = 0;
    int jobNameOverwriteFlag = 0;
};

// jobName becomes a cleaned copy of text.
void setJobName(JobTicket& ticket, const char* text);

// Cuts the job name to kJobNameMaxLength characters, turns "\ " into " " and
// drops double quotes.
void cleanJobName(JobTicket& ticket);

// Removes backslash escapes from the user name.
void unescapeUserName(JobTicket& ticket);

// Writes "<job name cut to size-15 characters> <yymmdd HHMMSS>" into buffer.
void stampJobName(const JobSettings& settings, char* buffer, std::size_t size);

// A control character (below 0x20, or 0x7F): in a PJL line or a DSC comment
// it would end the line and start one of the sender's choosing.
bool isControlCharacter(char c);

// A user or queue name that can stand as one component of a path: not
// empty, no "/", not "." or "..".
bool isPathComponent(const char* name);

// The key of a user configuration line: the text before its first "=", or
// none when the line holds no "=" (such a line holds no key).
std::optional<std::string_view> configLineKey(std::string_view line);

// "<root>/<user>/<queue>.cfg", or none when user or queue is not a path
// component or the path does not fit kUserConfigPathSize.
std::optional<std::string> userConfigFilePath(const char* root, const char* user,
                                              const char* queue);

// Folder the user configuration files live under; kDefaultUserConfigRoot
// unless tests point it elsewhere.
const char* userConfigRoot();
void setUserConfigRoot(const char* folder);

// True when the requesting user (argument 2) is an account of this system.
bool isLocalUser(const char* const argv[]);

// The requesting user's configuration file for the queue, read once per job.
// Only a known local account has one; for anyone else lines stays empty and
// every key counts as absent.
struct UserConfig {
    bool localUser = false;
    std::vector<std::string> lines;  // without their line ends
};

// Reads "<root>/<user>/<queue>.cfg" for a local user. The file is opened
// without following a symbolic link and without blocking, and used only when
// it is a regular file of at most kMaxUserConfigFileSize bytes: a FIFO, a
// device or a link in its place gives an empty configuration.
UserConfig loadUserConfig(const char* const argv[]);

// A configuration file is a few dozen short lines; anything far larger is
// not one.
constexpr std::size_t kMaxUserConfigFileSize = 1024 * 1024;

// Value of the first line whose key is key, or none.
std::optional<std::string> lookupUserConfig(const UserConfig& config, const char* key);

// Fills a new record from the option list and the filter arguments.
void readJobSettings(JobSettings& settings, int optionCount, cups_option_t* options,
                     const char* const argv[]);

// Overlays the record with the user's configuration file, for local users only.
void readUserSettings(JobSettings& settings, const UserConfig& config);

#endif
