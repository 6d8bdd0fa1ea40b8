/*
 * Checks the credential code against ciphertexts that encryptWithOpenSsl builds straight from
 * OpenSSL with the constants written out as literals, so the code under test is compared with an
 * independent derivation rather than with itself. The tests cover the salt's byte order, hex
 * parsing of either case, round trips at several lengths, refusal of odd, empty, absent or
 * oversized inputs, how truncated or badly padded input is cut back, the length that decryptBytes
 * reports, and that encodeCredential yields exactly OpenSSL's lower-case hex.
 */
#include "credential.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// Ciphertexts here are made with OpenSSL directly from the documented
// constants, not with encodeCredential, so that a changed constant or a
// faulty derivation in the code under test shows.
const unsigned char kDocumentedSalt[8] = {'V', 'E', 'L', 'M', 'O', 'R', 'A', 'R'};

// Repeats the derivation with literal values instead of the header's constants. Passing false for
// padding lets a test build blocks whose last byte is no valid padding, and the output buffer
// keeps two blocks of room beyond the clear text, more than padding ever adds.
std::vector<unsigned char> encryptWithOpenSsl(const std::string& clearText, bool padding) {
    unsigned char key[32];
    unsigned char iv[16];
    const int keyLength =
        EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha1(), kDocumentedSalt,
                       reinterpret_cast<const unsigned char*>("MARBLEFOX"), 9, 5, key, iv);
    EXPECT_EQ(keyLength, 32);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EXPECT_EQ(EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key, iv), 1);
    EVP_CIPHER_CTX_set_padding(context, padding ? 1 : 0);
    std::vector<unsigned char> out(clearText.size() + 32);
    int updateLength = 0;
    int finalLength = 0;
    EXPECT_EQ(EVP_EncryptUpdate(context, out.data(), &updateLength,
                                reinterpret_cast<const unsigned char*>(clearText.data()),
                                static_cast<int>(clearText.size())),
              1);
    EXPECT_EQ(EVP_EncryptFinal_ex(context, out.data() + updateLength, &finalLength), 1);
    EVP_CIPHER_CTX_free(context);
    out.resize(static_cast<std::size_t>(updateLength + finalLength));
    return out;
}

// Lets tests choose the case, so they can check that decoding accepts both cases and that
// encodeCredential writes only lower case.
std::string toHex(const std::vector<unsigned char>& bytes, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0F]);
    }
    return hex;
}

// Passes half the text's length, as decodeStoredCredential does, so an odd text still reaches
// hexToBytes and is refused there rather than by the length check.
std::optional<std::string> decodeAsFilterDoes(const std::string& hex) {
    return decodeCredential(hex.c_str(), static_cast<int>(hex.size() / 2));
}

// Reading the salt as characters checks word order and byte order at once: a swapped word or a
// big-endian byte order would give a different string.
TEST(CredentialSaltTest, WordsGiveLittleEndianBytesInOrder) {
    const CredentialSalt salt = credentialSalt();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(salt.bytes), 8), "VELMORAR");
}

TEST(HexToBytesTest, RefusesAbsentEmptyAndOddTexts) {
    EXPECT_FALSE(hexToBytes(nullptr));
    EXPECT_FALSE(hexToBytes(""));
    EXPECT_FALSE(hexToBytes("a"));
    EXPECT_FALSE(hexToBytes("abc"));
}

TEST(HexToBytesTest, HighDigitFirstAnyCaseOtherCharactersCountAsZero) {
    const std::vector<unsigned char> expected = {0x00, 0x9f, 0xab, 0xcd, 0xef, 0x10};
    EXPECT_EQ(*hexToBytes("009fabcdef10"), expected);
    EXPECT_EQ(*hexToBytes("009FABCDEF10"), expected);
    EXPECT_EQ(*hexToBytes("009fAbCdeF10"), expected);
    const std::vector<unsigned char> withStrangers = {0x00, 0x05, 0x70, 0x00, 0x00};
    EXPECT_EQ(*hexToBytes("zz-57g??g"  "\x01"), withStrangers);
}

TEST(DecodeCredentialTest, ClearTextsOfSeveralLengthsRoundTrip) {
    const std::string clearTexts[] = {
        "",
        "alice",
        "exactly16chars!!",
        "twenty-characters-ok",
        "thirty-one characters, no more.",
    };
    // Padding adds 1 to 16 bytes. So 0 and 5 bytes fit one block, 16 bytes need a whole padding
    // block and make two, and 20 and 31 bytes also make two.
    const std::size_t expectedBlocks[] = {1, 1, 2, 2, 2};
    for (std::size_t index = 0; index < std::size(clearTexts); ++index) {
        const std::string& clearText = clearTexts[index];
        SCOPED_TRACE(clearText);
        const std::vector<unsigned char> cipher = encryptWithOpenSsl(clearText, true);
        ASSERT_EQ(cipher.size(), expectedBlocks[index] * 16);
        for (bool upperCase : {false, true}) {
            const std::optional<std::string> decoded = decodeAsFilterDoes(toHex(cipher, upperCase));
            ASSERT_TRUE(decoded);
            EXPECT_EQ(*decoded, clearText);
            EXPECT_EQ(decoded->c_str()[decoded->size()], '\0');
        }
    }
}

TEST(DecodeCredentialTest, StoredValuesStayReadable) {
    // "printer-admin" as stored; checked once against a key and IV derived
    // outside OpenSSL's EVP_BytesToKey. Values written earlier must keep
    // decoding the same way.
    const std::string hex = toHex(encryptWithOpenSsl("printer-admin", true), false);
    EXPECT_EQ(hex, "62221ede1465f3820889c8110381af67");
    EXPECT_EQ(decodeAsFilterDoes(hex), std::optional<std::string>("printer-admin"));
}

// One extra digit makes the length odd, so hexToBytes refuses even though the first 32 digits are
// valid. The empty and null texts are refused before any decryption.
TEST(DecodeCredentialTest, OddOrEmptyTextGivesNoResult) {
    const std::string hex = toHex(encryptWithOpenSsl("alice", true), false);
    EXPECT_FALSE(decodeAsFilterDoes(hex + "0"));
    EXPECT_FALSE(decodeAsFilterDoes(""));
    EXPECT_FALSE(decodeCredential(nullptr, 0));
}

// The five-byte clear text encrypts to one 16-byte block, so 17 is one byte past the decoded data
// and must be refused rather than read. The same check refuses -1.
TEST(DecodeCredentialTest, LengthBeyondTheHexTextIsRefused) {
    const std::string hex = toHex(encryptWithOpenSsl("alice", true), false);
    EXPECT_FALSE(decodeCredential(hex.c_str(), 17));
    EXPECT_FALSE(decodeCredential(hex.c_str(), -1));
}

TEST(DecodeCredentialTest, WrongPaddingDropsTheLastBlock) {
    // Two blocks encrypted without padding whose last byte is not a valid
    // padding count (0 and 17): the clear text is the first block only.
    for (char lastByte : {'\x00', '\x11'}) {
        // Sixteen plus fifteen characters plus the chosen byte make exactly two blocks, 32 bytes
        // without padding. The decoder's final step then sees a last byte of 0 or 17, neither a
        // padding count from 1 to 16.
        std::string clearText = "first block 16ch" "second block 15";
        clearText.push_back(lastByte);
        ASSERT_EQ(clearText.size(), 32u);
        const std::string hex = toHex(encryptWithOpenSsl(clearText, false), false);
        EXPECT_EQ(decodeAsFilterDoes(hex), std::optional<std::string>("first block 16ch"));
    }
}

TEST(DecodeCredentialTest, MissingPartOfTheLastBlockGivesTheWholeBlocksOnly) {
    const std::vector<unsigned char> cipher =
        encryptWithOpenSsl("twenty-characters-ok", true);
    // Twenty clear bytes plus 12 bytes of padding give two blocks, that is 64 hex digits, which
    // the substrings below cut short.
    const std::string hex = toHex(cipher, false);
    // 20 ciphertext bytes: one whole block and four bytes of the next.
    EXPECT_EQ(decodeAsFilterDoes(hex.substr(0, 40)),
              std::optional<std::string>("twenty-character"));
    // One block less: that block is held back as the supposed padding block,
    // whose padding is wrong, so nothing at all is left.
    EXPECT_EQ(decodeAsFilterDoes(hex.substr(0, 32)), std::optional<std::string>(""));
}

// Drives prepareCipherContexts and decryptBytes directly, to check that the length passed in and
// out goes from the 16 ciphertext bytes to the 5 clear bytes.
TEST(DecodeCredentialTest, PreparedContextDecryptsAndReportsLength) {
    CipherContext context(EVP_CIPHER_CTX_new());
    ASSERT_TRUE(context);
    ASSERT_TRUE(prepareCipherContexts(kCredentialPassPhrase, kCredentialPassPhraseLength,
                                      credentialSalt(), context.get()));
    const std::vector<unsigned char> cipher = encryptWithOpenSsl("alice", true);
    int length = static_cast<int>(cipher.size());
    const std::optional<std::string> clearText =
        decryptBytes(context.get(), cipher.data(), length);
    ASSERT_TRUE(clearText);
    EXPECT_EQ(*clearText, "alice");
    EXPECT_EQ(length, 5);
}

// Comparing with OpenSSL's own ciphertext, and not only the round trip, catches a derivation
// change that encoder and decoder would share. The 32-character text needs a third block just for
// padding.
TEST(EncodeCredentialTest, GivesLowerCaseHexThatDecodesBack) {
    for (const std::string clearText : {"", "bob", "a password with = and blanks \t!",
                                         "0123456789abcdef0123456789abcdef"}) {
        SCOPED_TRACE(clearText);
        const std::optional<std::string> hex = encodeCredential(clearText);
        ASSERT_TRUE(hex);
        EXPECT_EQ(*hex, toHex(encryptWithOpenSsl(clearText, true), false));
        // isxdigit without isupper leaves only 0 to 9 and a to f.
        for (char digit : *hex) EXPECT_TRUE(std::isxdigit(digit) && !std::isupper(digit));
        EXPECT_EQ(decodeAsFilterDoes(*hex), std::optional<std::string>(clearText));
    }
}

}  // namespace
