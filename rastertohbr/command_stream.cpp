/*
 * Builds the device's framed commands byte by byte and passes them to a CommandOutput. Each public
 * writer fills a zeroed stack buffer with the 12-byte frame from putFrame and a little-endian
 * payload, then hands it to emit. emit checks the output's sticky failed flag first, so after one
 * refusal nothing more is written. Band writers first check the geometry with bandBytes, then emit
 * their head from the stack buffer and the caller's rows or coded data (plus zero padding for B)
 * as separate writes. No call order is enforced here, and writePageEnd is the only writer that
 * flushes.
 */
#include "command_stream.h"

#include <cstring>
#include <limits>

namespace {

// Written only once, directly before the J frame, by writeJobHeaderAt.
constexpr std::uint8_t kStreamMagic[4] = {'W', 'T', 'G', 'Q'};
constexpr std::size_t kMagicSize = sizeof(kStreamMagic);
// Fills bytes 8 to 11 of every frame.
constexpr std::uint8_t kFrameMarker[4] = {'@', '@', '@', '@'};
// Digits produced by %Y%m%d%H%M%S: 4 for the year plus 5 two-digit fields gives 14.
constexpr std::size_t kStampDigits = 14;
// J payload: 4 bytes of "0100", 32 bytes of widened user name (16 units of 2 bytes), 14 stamp
// digits and 2 zero bytes, 52 in all.
constexpr std::size_t kJobHeaderPayload = 52;
// 32 title units of 2 bytes each.
constexpr std::size_t kTitlePayload = 64;
constexpr std::size_t kCopiesPayload = 4;
constexpr std::size_t kPrintSetupPayload = 8;
constexpr std::size_t kGraphicsSetupPayload = 12;
constexpr std::size_t kPageSetupPayload = 12;
// Part of the R payload before the rows: ten 32-bit fields.
constexpr std::size_t kRawBandFixedPayload = 40;
// Part of the B payload before the coded data: thirteen 32-bit fields.
constexpr std::size_t kCodedBandFixedPayload = 52;
constexpr std::size_t kPageEndPayload = 4;
// Frame length fields count units of this size, so every payload must be a whole number of 4-byte
// units; all fixed payloads above are.
constexpr std::size_t kUnitSize = 4;
// Largest command assembled in one piece on the stack: magic and J, or a band
// command's frame and fixed payload part.
constexpr std::size_t kAssemblyBytes = kMagicSize + kFrameSize + kTitlePayload;

// The J command with its magic needs 4 + 12 + 52 = 68 of the 80 bytes; the B head needs 12 + 52 =
// 64.
static_assert(kFrameSize + kJobHeaderPayload + kMagicSize <= kAssemblyBytes, "J fits");
static_assert(kFrameSize + kCodedBandFixedPayload <= kAssemblyBytes, "B header fits");

// Little-endian field writers over a fixed assembly buffer.
void put16(std::uint8_t* at, std::uint32_t value) {
    // Low byte first, and only the low 16 bits of value are kept: 0x10102 is written as 02 01.
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// Low half first, so 0x12345678 is written as 78 56 34 12.
void put32(std::uint8_t* at, std::uint32_t value) {
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
}

// Writes at `at` the 12-byte frame of a command whose payload is
// `payloadUnits` units of 4 bytes.
void putFrame(std::uint8_t* at, char letter, std::uint32_t payloadUnits) {
    // ESC, '$', '0', then the letter; a payload of 13 units puts 0D 00 00 00 at bytes 4 to 7.
    at[0] = 0x1B;
    at[1] = '$';
    at[2] = '0';
    at[3] = static_cast<std::uint8_t>(letter);
    put32(at + 4, payloadUnits);
    std::memcpy(at + 8, kFrameMarker, sizeof(kFrameMarker));
}

// Text widened to 16-bit units: each byte read as a signed char, so bytes above
// 0x7F give units 0xFFxx, which is what the device expects.
void putWidenedText(std::uint8_t* at, std::size_t units, const char* text) {
    // The whole field is cleared first, so null or short text leaves zero units at the end; text
    // longer than units characters is cut.
    std::memset(at, 0, units * 2);
    if (text == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < units && text[i] != '\0'; ++i) {
        // Sign extension: the byte 0xC3 becomes 0xFFC3 and is written as C3 FF.
        const auto widened = static_cast<std::int16_t>(static_cast<signed char>(text[i]));
        put16(at + 2 * i, static_cast<std::uint16_t>(widened));
    }
}

bool emit(CommandOutput& out, const std::uint8_t* data, std::size_t size) {
    // Sticky failure: once the flag is set, nothing more reaches the output and every later call
    // returns false.
    if (out.failed) {
        return false;
    }
    // Zero bytes to write (for example no padding) succeeds without calling write.
    if (size == 0) {
        return true;
    }
    // A missing write function counts as a refusal; either case sets the flag, which stops this
    // command's remaining pieces and every later command.
    if (out.write == nullptr || !out.write(out.context, data, size)) {
        out.failed = true;
        return false;
    }
    return true;
}

CommandStatus emitCommand(CommandOutput& out, const std::uint8_t* data, std::size_t size) {
    return emit(out, data, size) ? CommandStatus::Written : CommandStatus::WriteFailed;
}

// A command with a small fixed payload, assembled and written in one piece.
CommandStatus writeSmallCommand(CommandOutput& out, char letter, const std::uint8_t* payload,
                                std::size_t payloadBytes) {
    std::uint8_t command[kAssemblyBytes] = {};
    // Integer division: every caller passes a multiple of 4, so an 8-byte payload gives a length
    // field of 2.
    putFrame(command, letter, static_cast<std::uint32_t>(payloadBytes / kUnitSize));
    // E and T pass a null payload of size 0, so the copy is skipped for them.
    if (payloadBytes > 0) {
        std::memcpy(command + kFrameSize, payload, payloadBytes);
    }
    return emitCommand(out, command, kFrameSize + payloadBytes);
}

// Checks the band geometry and gives the band's byte count.
bool bandBytes(const BandGeometry& band, std::uint32_t* bytes) {
    // The stride must be whole 4-byte units so that the band bytes (stride × height) divide
    // exactly into the frame's unit count.
    if (band.lineStride == 0 || band.lineStride % kUnitSize != 0 || band.bandHeight == 0 ||
        band.bandHeight > kNominalBandHeight) {
        return false;
    }
    // The product is computed in 64 bits so a large stride times 256 cannot wrap before it is
    // checked.
    const std::uint64_t total = static_cast<std::uint64_t>(band.lineStride) * band.bandHeight;
    // The band bytes and 8 x lineStride (the line width in pixels) are
    // written as 32-bit fields.
    if (total > std::numeric_limits<std::uint32_t>::max() ||
        band.lineStride > std::numeric_limits<std::uint32_t>::max() / 8) {
        return false;
    }
    *bytes = static_cast<std::uint32_t>(total);
    return true;
}

// Success means stdio took every byte into its buffer, not that the bytes reached the device;
// writePageEnd's flush covers that.
bool writeFile(void* context, const std::uint8_t* data, std::size_t size) {
    auto* file = static_cast<std::FILE*>(context);
    return std::fwrite(data, 1, size, file) == size;
}

bool flushFile(void* context) {
    return std::fflush(static_cast<std::FILE*>(context)) == 0;
}

// Appends every command to the vector and reports success.
bool writeMemory(void* context, const std::uint8_t* data, std::size_t size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    bytes->insert(bytes->end(), data, data + size);
    return true;
}

}  // namespace

CommandOutput fileCommandOutput(std::FILE* file) {
    // A null stream gives an output that is already failed, so every writer returns WriteFailed
    // without calling write.
    return CommandOutput{writeFile, flushFile, file, file == nullptr};
}

CommandOutput memoryCommandOutput(std::vector<std::uint8_t>* bytes) {
    // No flush function: for memory outputs, writePageEnd only writes the F command.
    return CommandOutput{writeMemory, nullptr, bytes, bytes == nullptr};
}

CommandStatus writeJobHeader(CommandOutput& out, const char* userName) {
    // If localtime_r fails, the zeroed tm is stamped instead.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        local = std::tm{};
    }
    return writeJobHeaderAt(out, userName, local);
}

// J is the only command preceded by the magic; both go out in a single emit.
CommandStatus writeJobHeaderAt(CommandOutput& out, const char* userName, const std::tm& localTime) {
    std::uint8_t command[kAssemblyBytes] = {};
    std::memcpy(command, kStreamMagic, kMagicSize);
    std::uint8_t* frame = command + kMagicSize;
    putFrame(frame, 'J', kJobHeaderPayload / kUnitSize);
    std::uint8_t* payload = frame + kFrameSize;
    // Payload bytes 0 to 3 hold "0100", bytes 4 to 35 the user name and bytes 36 to 49 the stamp.
    std::memcpy(payload, "0100", 4);
    putWidenedText(payload + 4, kUserNameUnits, userName);
    // strftime needs room for its terminator; only the digits are sent.
    char stamp[kStampDigits + 1] = {};
    // strftime returns the number of characters written without the terminator, or 0 if they do
    // not fit; any count other than 14 is replaced by fourteen '0' digits.
    if (std::strftime(stamp, sizeof(stamp), "%Y%m%d%H%M%S", &localTime) != kStampDigits) {
        // A year outside 0-9999 cannot be sent in 14 digits.
        std::memset(stamp, '0', kStampDigits);
    }
    std::memcpy(payload + 36, stamp, kStampDigits);
    // Bytes 50 and 51 stay 0.
    return emitCommand(out, command, kMagicSize + kFrameSize + kJobHeaderPayload);
}

CommandStatus writeDocumentTitle(CommandOutput& out, const char* title) {
    // No initializer is needed because putWidenedText clears all 64 bytes itself.
    std::uint8_t payload[kTitlePayload];
    putWidenedText(payload, kTitleUnits, title);
    return writeSmallCommand(out, 'D', payload, sizeof(payload));
}

CommandStatus writeCopies(CommandOutput& out, int copies, bool collate) {
    std::uint8_t payload[kCopiesPayload] = {};
    // Copies above 0xFFFF lose their high bits, so 0x10102 is sent as 0x0102.
    put16(payload, static_cast<std::uint32_t>(copies));
    // Byte 3 stays 0.
    payload[2] = collate ? 1 : 0;
    return writeSmallCommand(out, 'C', payload, sizeof(payload));
}

CommandStatus writePrintSetup(CommandOutput& out, unsigned mediaPosition, int duplexMode, bool feeding,
                              bool engineSpeed) {
    std::uint8_t payload[kPrintSetupPayload] = {};
    // Only the low 16 bits are sent, so a media position of 0x10003 goes out as 3.
    put16(payload, mediaPosition);
    put16(payload + 2, static_cast<std::uint32_t>(duplexMode));
    put16(payload + 4, feeding ? 1 : 0);
    put16(payload + 6, engineSpeed ? 1 : 0);
    return writeSmallCommand(out, 'S', payload, sizeof(payload));
}

CommandStatus writeGraphicsSetup(CommandOutput& out, int resolution) {
    std::uint8_t payload[kGraphicsSetupPayload] = {};
    // The same value is sent for both axes, so 600 is written as 58 02 58 02.
    put16(payload, static_cast<std::uint32_t>(resolution));
    put16(payload + 2, static_cast<std::uint32_t>(resolution));
    // Fixed values the device expects.
    put16(payload + 4, 1);
    put16(payload + 6, 1);
    put16(payload + 8, 32);
    // 256 is written as 00 01; bandBytes limits band heights to the same value, and the band
    // commands report it too.
    put16(payload + 10, kNominalBandHeight);
    return writeSmallCommand(out, 'G', payload, sizeof(payload));
}

CommandStatus writePageSetup(CommandOutput& out, const PageSetupFields& fields) {
    std::uint8_t payload[kPageSetupPayload] = {};
    // Single-byte fields keep only their low 8 bits; bytes 1, 3 and 9 stay zero.
    payload[0] = static_cast<std::uint8_t>(fields.orientationClass & 0xFF);
    payload[2] = static_cast<std::uint8_t>(fields.rotationCode & 0xFF);
    put16(payload + 4, static_cast<std::uint32_t>(fields.paperWidth));
    put16(payload + 6, static_cast<std::uint32_t>(fields.paperLength));
    payload[8] = static_cast<std::uint8_t>(fields.mediaCode & 0xFF);
    // mediaType is cut to 16 bits, so 0x20005 is sent as 05 00.
    put16(payload + 10, fields.mediaType);
    return writeSmallCommand(out, 'P', payload, sizeof(payload));
}

CommandStatus writeRawBand(CommandOutput& out, const BandGeometry& band, const std::uint8_t* rows) {
    std::uint32_t bytes = 0;
    // The band is rejected before any byte is written, so the output and its failed flag stay
    // untouched.
    if (rows == nullptr || !bandBytes(band, &bytes)) {
        return CommandStatus::InvalidArgument;
    }
    std::uint8_t head[kAssemblyBytes] = {};
    // The length counts the rows plus the fixed part: 64 row bytes give 16 + 10 = 26 units.
    putFrame(head, 'R', static_cast<std::uint32_t>(bytes / kUnitSize + kRawBandFixedPayload / kUnitSize));
    std::uint8_t* payload = head + kFrameSize;
    // Line width in pixels at one bit per pixel; bandBytes has already kept lineStride × 8 within
    // 32 bits.
    put32(payload + 0, band.lineStride * 8);
    put32(payload + 4, band.lineStride);
    put32(payload + 8, band.bandHeight);
    put32(payload + 12, kNominalBandHeight);
    // The band byte count is written twice, at offsets 16 and 20.
    put32(payload + 16, bytes);
    put32(payload + 20, bytes);
    put32(payload + 24, 0);
    // A negative position is written in two's complement, so -156 becomes 64 FF FF FF.
    put32(payload + 28, static_cast<std::uint32_t>(band.bandPosition));
    put32(payload + 32, 0);
    put32(payload + 36, 1);
    // The head and the rows are separate emits; if the rows are refused after the head was taken,
    // the output holds a partial command and is marked failed.
    if (!emit(out, head, kFrameSize + kRawBandFixedPayload) || !emit(out, rows, bytes)) {
        return CommandStatus::WriteFailed;
    }
    return CommandStatus::Written;
}

CommandStatus writeCodedBand(CommandOutput& out, const BandGeometry& band, const std::uint8_t* coded,
                             std::uint32_t codedLength) {
    std::uint32_t bytes = 0;
    // This last check keeps the rounding below from overflowing 32 bits.
    if (coded == nullptr || codedLength == 0 || !bandBytes(band, &bytes) ||
        codedLength > std::numeric_limits<std::uint32_t>::max() - (kCodedBandAlignment - 1)) {
        return CommandStatus::InvalidArgument;
    }
    // Rounds up to a multiple of 32: 45 becomes 64, and 64 stays 64.
    const std::uint32_t padded =
        (codedLength + kCodedBandAlignment - 1) / kCodedBandAlignment * kCodedBandAlignment;
    std::uint8_t head[kAssemblyBytes] = {};
    // With 45 coded bytes padded to 64, the length is 64 / 4 + 13 = 29 units.
    putFrame(head, 'B', static_cast<std::uint32_t>(padded / kUnitSize + kCodedBandFixedPayload / kUnitSize));
    std::uint8_t* payload = head + kFrameSize;
    static constexpr std::uint8_t kFirstMarker[4] = {0x00, 0x00, 0x01, 0x00};
    static constexpr std::uint8_t kSecondMarker[4] = {0x00, 0x01, 0x00, 0x00};
    std::memcpy(payload + 0, kFirstMarker, sizeof(kFirstMarker));
    put32(payload + 4, band.lineStride * 8);
    put32(payload + 8, band.lineStride);
    put32(payload + 12, band.bandHeight);
    put32(payload + 16, kNominalBandHeight);
    std::memcpy(payload + 20, kSecondMarker, sizeof(kSecondMarker));
    put32(payload + 24, 0);
    // Both the unpadded and the padded length are sent, for example 45 and 64.
    put32(payload + 28, codedLength);
    put32(payload + 32, padded);
    put32(payload + 36, 0);
    put32(payload + 40, static_cast<std::uint32_t>(band.bandPosition));
    put32(payload + 44, 0);
    put32(payload + 48, 1);
    // At most 31 padding bytes are ever needed, so one 32-byte block of zeros covers every case.
    static constexpr std::uint8_t kPadding[kCodedBandAlignment] = {};
    // When the coded length is already a multiple of 32, the padding emit has zero bytes and
    // succeeds without writing.
    if (!emit(out, head, kFrameSize + kCodedBandFixedPayload) || !emit(out, coded, codedLength) ||
        !emit(out, kPadding, padded - codedLength)) {
        return CommandStatus::WriteFailed;
    }
    return CommandStatus::Written;
}

CommandStatus writePageEnd(CommandOutput& out, bool endOfCopy) {
    std::uint8_t payload[kPageEndPayload] = {};
    payload[0] = endOfCopy ? 1 : 0;
    // If the frame fails, the function returns before flushing, so a broken stream is never
    // flushed.
    const CommandStatus status = writeSmallCommand(out, 'F', payload, sizeof(payload));
    if (status != CommandStatus::Written) {
        return status;
    }
    // The flush after F pushes the whole page on to the device; a failed flush sets the sticky
    // flag just as a failed write does.
    if (out.flush != nullptr && !out.flush(out.context)) {
        out.failed = true;
        return CommandStatus::WriteFailed;
    }
    return CommandStatus::Written;
}

CommandStatus writeCopyEnd(CommandOutput& out) {
    // Frame only, with a payload length of 0.
    return writeSmallCommand(out, 'E', nullptr, 0);
}

CommandStatus writeJobEnd(CommandOutput& out) {
    return writeSmallCommand(out, 'T', nullptr, 0);
}
