/*
 * Builds the PostScript text for held and private jobs and for the management number, and reads
 * the user-file values they use. holdUnderAccessCode edits a collate block with three first-only
 * replacements through replaceFirst, putting the access code in last. managementNumberBlock wraps
 * the account id in its own feature block. Both pass user text through postScriptStringBody before
 * it enters the PostScript.
 */
#include "hold_block.h"

#include "text_helpers.h"

// Already carries /Hold 1, /HoldType 1 and a put of the key. It keeps the "/HoldKey (6917)" text
// that holdUnderAccessCode searches for, so passing it through that call puts the access code in.
const char* const kPrivatePrintBlock =
    "%%BeginFeature: *ZCCollate1 PrivatePrint\n"
    "userdict /UICollateDetails known not {userdict /UICollateDetails 10 dict put} if\n"
    "userdict /UICollateDetails get dup /Mode 0 put dup /Type 8 put dup /Hold 1 put dup "
    "/HoldType 1 put /HoldKey (6917) put <</Collate true /CollateDetails UICollateDetails>> "
    "setpagedevice\n"
    "%%EndFeature\n";

namespace {

// The block with the first occurrence of pattern replaced; unchanged when
// there is none (or no memory for the result).
std::string replaceFirst(const std::string& block, const char* pattern,
                         const std::string& replacement) {
    int limit = 1;
    std::optional<std::string> replaced =
        replaceOccurrences(block, pattern, replacement.c_str(), &limit);
    return replaced ? *replaced : block;
}

}  // namespace

std::string holdUnderAccessCode(const std::string& block, std::string_view accessCode) {
    std::string held = replaceFirst(block, "/HoldType 0", "/HoldType 1");
    // "put" plus eight blanks has the same 11 characters as "pop pop pop", so the block's length
    // and layout stay the same.
    held = replaceFirst(held, "pop pop pop", "put        ");
    return replaceFirst(held, "/HoldKey (6917)",
                        "/HoldKey (" + postScriptStringBody(accessCode) + ")");
}

std::string managementNumberBlock(std::string_view accountId) {
    return "%%BeginFeature: *ZmManagment Custom\n(" + postScriptStringBody(accountId) +
           ") statusdict /setmanagementnumber get exec\n%%EndFeature\n";
}

std::optional<std::string> configuredValue(const UserConfig& config, const char* key) {
    if (!config.localUser) {
        return std::nullopt;
    }
    std::optional<std::string> value = lookupUserConfig(config, key);
    if (value) {
        // Cut at the first NUL. For example, "12", a NUL and "34" leave "12", and 2000 digits then
        // become 1023.
        value->resize(value->find('\0') != std::string::npos ? value->find('\0') : value->size());
        if (value->size() > kConfiguredValueBufferSize - 1) {
            value->resize(kConfiguredValueBufferSize - 1);
        }
    }
    return value;
}
