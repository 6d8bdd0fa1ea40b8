/*
 * Checks holdUnderAccessCode and configuredValue against fixed inputs. Access codes that carry
 * PostScript delimiters, backslashes, the search texts themselves or control bytes must appear
 * only as one escaped string inside an otherwise unchanged result. configuredValue must cut long
 * values, stop at a NUL, and keep empty, missing and non-local cases apart.
 */
#include "hold_block.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An unheld block: /Hold 0, /HoldType 0, and a "pop pop pop" that discards the key.
const std::string kCollateCode =
    "userdict /UICollateDetails known not {userdict /UICollateDetails 10 dict put} if\n"
    "userdict /UICollateDetails get dup /Mode 0 put dup /Type 8 put dup /Hold 0 put dup "
    "/HoldType 0 put /HoldKey (6917) pop pop pop <</Collate true /CollateDetails "
    "UICollateDetails>> setpagedevice\n";

// The access code goes in whole, as a PostScript string, after the block's
// own edits: nothing in it is edited.
TEST(HoldBlockTest, HostileAccessCodes) {
    struct Case {
        const char* code;
        const char* key;
    };
    // In the expected keys, parentheses and backslashes gain a backslash and control bytes become
    // three-digit octal escapes.
    const Case cases[] = {
        {"12)3", "(12\\)3)"},
        {"A\\B(", "(A\\\\B\\()"},
        {"pop pop pop", "(pop pop pop)"},
        {"/HoldType 0", "(/HoldType 0)"},
        {"\x1b%-12345X\t", "(\\033%-12345X\\011)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::string held = holdUnderAccessCode(kCollateCode, c.code);
        // "/Hold 0" stays, since only "/HoldType 0" is searched. "put", its eight blanks and the
        // block's own blank make nine blanks before "<<".
        EXPECT_EQ(held,
                  "userdict /UICollateDetails known not {userdict /UICollateDetails 10 dict "
                  "put} if\nuserdict /UICollateDetails get dup /Mode 0 put dup /Type 8 put "
                  "dup /Hold 0 put dup /HoldType 1 put /HoldKey " +
                      std::string(c.key) +
                      " put         <</Collate true /CollateDetails UICollateDetails>> "
                      "setpagedevice\n");
    }
    // Only the first occurrence of each text is edited.
    EXPECT_EQ(holdUnderAccessCode("/HoldType 0 /HoldType 0 /HoldKey (6917) /HoldKey (6917) "
                                  "pop pop pop pop pop pop",
                                  "9"),
              "/HoldType 1 /HoldType 0 /HoldKey (9) /HoldKey (6917) put         pop pop pop");
}

TEST(HoldBlockTest, ConfiguredValues) {
    UserConfig config;
    config.localUser = true;
    // The second line is 21 bytes: 16 for the key and '=', then "12", a NUL and "34".
    config.lines = {"AccessCode=" + std::string(2000, '7'),
                    std::string("CustomAccountID=12\0"
                                "34",
                                21),
                    "PrivatePrint="};
    EXPECT_EQ(configuredValue(config, "AccessCode"),
              std::string(kConfiguredValueBufferSize - 1, '7'));
    EXPECT_EQ(configuredValue(config, "CustomAccountID"), std::string("12"));
    // An empty value is present, unlike a missing key, which gives nullopt.
    EXPECT_EQ(configuredValue(config, "PrivatePrint"), std::string());
    EXPECT_EQ(configuredValue(config, "Missing"), std::nullopt);
    // Without a local account even an existing key gives nothing.
    config.localUser = false;
    EXPECT_EQ(configuredValue(config, "PrivatePrint"), std::nullopt);
}

}  // namespace
