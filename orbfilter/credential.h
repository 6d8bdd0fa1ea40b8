// Device login credentials kept in the user configuration file.
//
// The keys "UserLoginName" and "UserLoginPass" do not hold clear text but the
// hexadecimal text of an AES-256-CBC ciphertext (standard block padding). The
// key and the initialisation vector are never stored: both are derived on
// every call from the fixed pass phrase and salt below with EVP_BytesToKey
// (SHA-1, 5 iterations). The filter only decodes; orbconfig encodes with the
// very same constants, so changing any of them makes every stored value
// unreadable.
#ifndef ORBFILTER_CREDENTIAL_H
#define ORBFILTER_CREDENTIAL_H

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The pass phrase: nine ASCII characters, passed with its length and without
// a terminator.
inline constexpr char kCredentialPassPhrase[] = "MARBLEFOX";
inline constexpr int kCredentialPassPhraseLength = 9;

// The salt: eight bytes made of these two words, the first word's four bytes
// followed by the second's, each word in little-endian order, so the salt
// bytes are 56 45 4c 4d 4f 52 41 52 ("VELMORAR"). They are this package's own
// choice; orbconfig and the filter must agree on them.
inline constexpr std::uint32_t kCredentialSaltFirstWord = 0x4D4C4556u;
inline constexpr std::uint32_t kCredentialSaltSecondWord = 0x5241524Fu;
inline constexpr std::size_t kCredentialSaltLength = 8;

// Key derivation and cipher geometry (AES-256-CBC).
inline constexpr int kCredentialIterations = 5;
inline constexpr int kCredentialKeyLength = 32;
inline constexpr int kCredentialIvLength = 16;
inline constexpr int kCredentialBlockLength = 16;

struct CredentialSalt {
    unsigned char bytes[kCredentialSaltLength];
};

// Builds the salt from the two words, independent of the host's byte order.
CredentialSalt credentialSalt();

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// The bytes that a hex text stands for, high digit first. No result for an
// absent, empty or odd-length text. "0"-"9", "a"-"f" and "A"-"F" are digits;
// any other character counts as the digit 0.
std::optional<std::vector<unsigned char>> hexToBytes(const char* hexText);

// Derives key and IV from the pass phrase and salt and sets the context up
// for decryption. Fails when the derivation does not yield a 32-byte key.
bool prepareCipherContexts(const char* passPhrase, int passPhraseLength,
                           const CredentialSalt& salt, EVP_CIPHER_CTX* decryptContext);

// Decrypts length bytes with a prepared context. On return length holds the
// number of clear-text bytes. A missing last block or wrong padding gives the
// clear text produced so far, without the held-back last block. No result
// only when the cipher refuses the input outright or length is negative.
std::optional<std::string> decryptBytes(EVP_CIPHER_CTX* decryptContext,
                                        const unsigned char* bytes, int& length);

// The clear text of a stored credential. cipherLength is the number of
// ciphertext bytes that the caller expects (half the hex text's length); a
// count beyond what the hex text holds gives no result rather than reading
// past the decoded bytes.
std::optional<std::string> decodeCredential(const char* hexText, int cipherLength);

// The clear text of a value as the configuration file stores it: its whole
// hex text decoded, that is half its character count of ciphertext bytes.
std::optional<std::string> decodeStoredCredential(const std::string& storedValue);

// The stored form of a clear text: lower-case hex of its ciphertext, which
// decodeCredential turns back into the clear text. No result when the
// cipher fails or the text is too long to encrypt.
std::optional<std::string> encodeCredential(const std::string& clearText);

#endif  // ORBFILTER_CREDENTIAL_H
