/*
 * Turns the hex text stored for a device login into clear text and back, using AES-256-CBC under a
 * key and IV that are derived on every call from the fixed pass phrase and the salt that
 * credentialSalt assembles. Decoding runs in three steps: hexToBytes, then prepareCipherContexts,
 * which loads the derived key into a fresh context, then decryptBytes, which restarts that context
 * and decrypts. encodeCredential derives the same key itself, encrypts with padding and writes
 * lower-case hex. Derived keys live only in DerivedKey objects on the stack, which wipe them on
 * every return path, and CipherContext frees each context.
 */
#include "credential.h"

#include <openssl/crypto.h>

#include <climits>
#include <cstring>

namespace {

// Clear texts that orbconfig may encrypt; far above any login name or
// password, and small enough that every length below stays an int.
constexpr std::size_t kMaxClearTextLength = 65536;

// Maps one hex digit of either case to 0 to 15. Any other character gives 0 rather than an error,
// so hexToBytes fails only on length and never on content.
int hexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return 0;
}

// Holds key and IV only for the span of one derivation. The destructor cleanses both arrays, so
// nothing of them stays on the stack after any return, including the early failure returns.
struct DerivedKey {
    unsigned char key[kCredentialKeyLength];
    unsigned char iv[kCredentialIvLength];

    ~DerivedKey() {
        OPENSSL_cleanse(key, sizeof key);
        OPENSSL_cleanse(iv, sizeof iv);
    }
};

// Fills derived through EVP_BytesToKey over SHA-1 with the header's salt and iteration count. A
// null or negative-length pass phrase is refused before OpenSSL sees it, and success means OpenSSL
// reported exactly the 32-byte key that AES-256 needs.
bool deriveKey(const char* passPhrase, int passPhraseLength, const CredentialSalt& salt,
               DerivedKey& derived) {
    if (passPhrase == nullptr || passPhraseLength < 0) return false;
    const EVP_MD* digest = EVP_sha1();
    const EVP_CIPHER* cipher = EVP_aes_256_cbc();
    const int keyLength = EVP_BytesToKey(cipher, digest, salt.bytes,
                                         reinterpret_cast<const unsigned char*>(passPhrase),
                                         passPhraseLength, kCredentialIterations, derived.key,
                                         derived.iv);
    return keyLength == kCredentialKeyLength;
}

}  // namespace

// Takes each word's bytes least significant first by shifting, so the salt is the same on hosts of
// either byte order. For example, a word 0x11223344 gives the bytes 44 33 22 11.
CredentialSalt credentialSalt() {
    CredentialSalt salt{};
    const std::uint32_t words[2] = {kCredentialSaltFirstWord, kCredentialSaltSecondWord};
    for (std::size_t word = 0; word < 2; ++word) {
        for (std::size_t byte = 0; byte < 4; ++byte) {
            salt.bytes[word * 4 + byte] =
                static_cast<unsigned char>((words[word] >> (8 * byte)) & 0xFFu);
        }
    }
    return salt;
}

// Each pair of characters makes one byte, high digit first: "9f" gives 9*16+15 = 159. Only the
// length is checked, so stray characters quietly become zero digits.
std::optional<std::vector<unsigned char>> hexToBytes(const char* hexText) {
    if (hexText == nullptr) return std::nullopt;
    const std::size_t textLength = std::strlen(hexText);
    if (textLength == 0 || textLength % 2 != 0) return std::nullopt;
    std::vector<unsigned char> bytes(textLength / 2);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        const int high = hexDigitValue(hexText[2 * index]);
        const int low = hexDigitValue(hexText[2 * index + 1]);
        bytes[index] = static_cast<unsigned char>(high * 16 + low);
    }
    return bytes;
}

// Resets the context before the init so that an already used context can be prepared again. A
// failed derivation returns before the context is touched.
bool prepareCipherContexts(const char* passPhrase, int passPhraseLength,
                           const CredentialSalt& salt, EVP_CIPHER_CTX* decryptContext) {
    if (decryptContext == nullptr) return false;
    DerivedKey derived;
    if (!deriveKey(passPhrase, passPhraseLength, salt, derived)) return false;
    EVP_CIPHER_CTX_reset(decryptContext);
    return EVP_DecryptInit_ex(decryptContext, EVP_aes_256_cbc(), nullptr, derived.key,
                              derived.iv) == 1;
}

std::optional<std::string> decryptBytes(EVP_CIPHER_CTX* decryptContext,
                                        const unsigned char* bytes, int& length) {
    if (decryptContext == nullptr || length < 0 || (length > 0 && bytes == nullptr)) {
        return std::nullopt;
    }
    // Keeps the int arithmetic in range: length plus one block of room must still fit an int, both
    // for the buffer size below and for the lengths EVP reports back.
    if (length > INT_MAX - kCredentialBlockLength) return std::nullopt;
    // CBC decryption never yields more than it is given; the extra block is
    // the room EVP asks for beyond the input.
    std::string clearText(static_cast<std::size_t>(length) + kCredentialBlockLength, '\0');
    // output points into clearText's own buffer, so EVP writes the clear text in place, and the
    // resize below trims the spare room.
    unsigned char* output = reinterpret_cast<unsigned char*>(clearText.data());

    // Restart with the key and IV already in the context.
    if (EVP_DecryptInit_ex(decryptContext, nullptr, nullptr, nullptr, nullptr) != 1) {
        return std::nullopt;
    }
    int updateLength = 0;
    if (EVP_DecryptUpdate(decryptContext, output, &updateLength, bytes, length) != 1) {
        return std::nullopt;
    }
    // A missing last block or wrong padding makes the final call fail; it then
    // adds nothing and the clear text is what the update produced.
    int finalLength = 0;
    if (EVP_DecryptFinal_ex(decryptContext, output + updateLength, &finalLength) != 1) {
        finalLength = 0;
    }
    // Reports the bytes actually produced. For 32 bytes with bad padding, the update gives 16 (the
    // last block held back) and the final step adds 0, so length becomes 16 and the string is cut
    // to 16.
    length = updateLength + finalLength;
    clearText.resize(static_cast<std::size_t>(length));
    return clearText;
}

// Decrypts only the first cipherLength decoded bytes. A count above the decoded size is refused
// before any decryption, and each call builds and frees its own context.
std::optional<std::string> decodeCredential(const char* hexText, int cipherLength) {
    std::optional<std::vector<unsigned char>> cipherBytes = hexToBytes(hexText);
    if (!cipherBytes) return std::nullopt;
    if (cipherLength < 0 || static_cast<std::size_t>(cipherLength) > cipherBytes->size()) {
        return std::nullopt;
    }
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) return std::nullopt;
    if (!prepareCipherContexts(kCredentialPassPhrase, kCredentialPassPhraseLength,
                               credentialSalt(), context.get())) {
        return std::nullopt;
    }
    int length = cipherLength;
    return decryptBytes(context.get(), cipherBytes->data(), length);
}

// Half the character count means every decoded byte of an even-length text is decrypted; for an
// odd length, hexToBytes refuses first.
std::optional<std::string> decodeStoredCredential(const std::string& storedValue) {
    return decodeCredential(storedValue.c_str(), static_cast<int>(storedValue.size() / 2));
}

// The length cap comes first, so the int cast of the size and the buffer arithmetic below stay in
// range.
std::optional<std::string> encodeCredential(const std::string& clearText) {
    if (clearText.size() > kMaxClearTextLength) return std::nullopt;
    DerivedKey derived;
    if (!deriveKey(kCredentialPassPhrase, kCredentialPassPhraseLength, credentialSalt(),
                   derived)) {
        return std::nullopt;
    }
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) return std::nullopt;
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, derived.key,
                           derived.iv) != 1) {
        return std::nullopt;
    }
    // Padding adds one to sixteen bytes.
    std::vector<unsigned char> cipherBytes(clearText.size() + kCredentialBlockLength);
    int updateLength = 0;
    if (EVP_EncryptUpdate(context.get(), cipherBytes.data(), &updateLength,
                          reinterpret_cast<const unsigned char*>(clearText.data()),
                          static_cast<int>(clearText.size())) != 1) {
        return std::nullopt;
    }
    int finalLength = 0;
    // The final step writes the padded last block after the update's output, so the total is a
    // multiple of 16. Five clear bytes give one block, that is 32 hex digits.
    if (EVP_EncryptFinal_ex(context.get(), cipherBytes.data() + updateLength, &finalLength) !=
        1) {
        return std::nullopt;
    }
    // Each byte becomes two lower-case digits, high nibble first, the order in which hexToBytes
    // reads them back: 0x9f gives "9f".
    static const char kHexDigits[] = "0123456789abcdef";
    const std::size_t cipherLength = static_cast<std::size_t>(updateLength + finalLength);
    std::string hexText;
    hexText.reserve(cipherLength * 2);
    for (std::size_t index = 0; index < cipherLength; ++index) {
        hexText.push_back(kHexDigits[cipherBytes[index] >> 4]);
        hexText.push_back(kHexDigits[cipherBytes[index] & 0x0F]);
    }
    return hexText;
}
