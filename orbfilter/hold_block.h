// The job-hold and accounting blocks of the setup section: the collate block
// turned into a held (or private) job under the user's access code, and the
// management number block that carries the user's account id.
#ifndef ORBFILTER_HOLD_BLOCK_H
#define ORBFILTER_HOLD_BLOCK_H

#include "job_settings.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A configured value is composed in a buffer of this size, as the PJL
// settings compose theirs: up to its first NUL byte and at most 1023 bytes.
constexpr std::size_t kConfiguredValueBufferSize = 1024;

// The collate block that replaces the document's when the user asks for
// private printing.
extern const char* const kPrivatePrintBlock;

// The hold settings made to a collate block before the access code goes in:
// the first "/HoldType 0" becomes "/HoldType 1", the first "pop pop pop"
// (which discards the hold key) becomes "put" and eight blanks, then the
// first "/HoldKey (6917)" takes the access code as a PostScript string. The
// code is put in last, so text inside it is never edited.
std::string holdUnderAccessCode(const std::string& block, std::string_view accessCode);

// The management number block for an account id, the id written as a
// PostScript string.
std::string managementNumberBlock(std::string_view accountId);

// The value of a key of the user's file as the setup section uses it:
// present only for a known local account; cut as kConfiguredValueBufferSize
// says.
std::optional<std::string> configuredValue(const UserConfig& config, const char* key);

#endif
