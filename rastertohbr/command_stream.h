// The device's host raster command stream: every command is a 12-byte frame
// ("\e$0" and the command letter, the payload length in 4-byte units, "@@@@")
// followed by its payload. Numbers are little-endian; text fields are fixed
// width, zero-filled, one 16-bit unit per byte of text.
//
// Each write operation writes one whole command (frame and payload, back to
// back) to a CommandOutput. The output remembers its first failure: once a
// write has failed, later commands are not written and report the failure,
// so that the caller can stop a job whose reader has gone away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

// Where the command bytes go. `write` returns true when all `size` bytes were
// taken; `flush` (may be null) pushes buffered bytes on to the device and
// returns true on success.
struct CommandOutput {
    bool (*write)(void* context, const std::uint8_t* data, std::size_t size);
    bool (*flush)(void* context);
    void* context;
    bool failed;  // set by the first failing write or flush; sticky
};

// An output writing to a stdio stream (the filter's standard output).
CommandOutput fileCommandOutput(std::FILE* file);
// An output appending to a byte vector in memory.
CommandOutput memoryCommandOutput(std::vector<std::uint8_t>* bytes);

enum class CommandStatus {
    Written,          // the whole command was handed to the output
    WriteFailed,      // the output refused bytes now or earlier
    InvalidArgument,  // values that cannot be framed; nothing was written
};

constexpr std::size_t kFrameSize = 12;
constexpr std::size_t kUserNameUnits = 16;
constexpr std::size_t kTitleUnits = 32;
constexpr std::uint32_t kNominalBandHeight = 256;
// Coded band data is padded with zero bytes to a multiple of this size.
constexpr std::uint32_t kCodedBandAlignment = 32;

// Geometry of one band, shared by the raw (R) and coded (B) band commands.
struct BandGeometry {
    std::uint32_t lineStride;    // bytes per 1-bit line; the line is 8 x lineStride pixels
    std::uint32_t bandHeight;    // lines in this band (1 to 256)
    std::int32_t bandPosition;   // index of the band's last line in the page, minus 255
};

// Values of the page setup command (P).
struct PageSetupFields {
    int orientationClass;     // byte 0
    int rotationCode;         // byte 2
    int paperWidth;           // tenths of a millimetre
    int paperLength;          // tenths of a millimetre
    int mediaCode;            // byte 8
    unsigned mediaType;       // cupsMediaType of the page header
};

// "WTGQ" and command J, stamped with the local time now.
CommandStatus writeJobHeader(CommandOutput& out, const char* userName);
// "WTGQ" and command J, stamped with the given local time.
CommandStatus writeJobHeaderAt(CommandOutput& out, const char* userName, const std::tm& localTime);
// Command D: the job title.
CommandStatus writeDocumentTitle(CommandOutput& out, const char* title);
// Command C: copies (low 16 bits) and collation.
CommandStatus writeCopies(CommandOutput& out, int copies, bool collate);
// Command S: media position (low 16 bits), duplex mode (0 simplex, 1 long
// edge, 2 short edge) and the Feeding and EngineSpeed flags.
CommandStatus writePrintSetup(CommandOutput& out, unsigned mediaPosition, int duplexMode, bool feeding,
                              bool engineSpeed);
// Command G: resolution in dots per inch (600 or 300).
CommandStatus writeGraphicsSetup(CommandOutput& out, int resolution);
// Command P.
CommandStatus writePageSetup(CommandOutput& out, const PageSetupFields& fields);
// Command R: bandHeight x lineStride bytes of rows, top row first.
// lineStride must be a non-zero multiple of 4 and bandHeight 1 to 256.
CommandStatus writeRawBand(CommandOutput& out, const BandGeometry& band, const std::uint8_t* rows);
// Command B: codedLength bytes of coded band data (closing marker included),
// sent padded with zero bytes to a multiple of 32. Same geometry rules as R.
CommandStatus writeCodedBand(CommandOutput& out, const BandGeometry& band, const std::uint8_t* coded,
                             std::uint32_t codedLength);
// Command F, then the output is flushed.
CommandStatus writePageEnd(CommandOutput& out, bool endOfCopy);
// Command E: closing of the last copy.
CommandStatus writeCopyEnd(CommandOutput& out);
// Command T: end of job.
CommandStatus writeJobEnd(CommandOutput& out);
