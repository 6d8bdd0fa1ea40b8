// Exact bytes of every command of the host raster stream.
#include "command_stream.h"
#include "test_bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The text's bytes up to the terminating zero, which is not included.
Bytes ascii(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

Bytes zeros(std::size_t count) {
    return Bytes(count, 0);
}

// Concatenates the parts in order, so an expected command can be written as its frame, fields and
// data.
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// 9:41:07 on 6 December 2026, local time.
std::tm stampTime() {
    // tm_year counts from 1900 and tm_mon from 0, so these fields produce the stamp digits checked
    // in the J tests.
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 6;
    when.tm_hour = 9;
    when.tm_min = 41;
    when.tm_sec = 7;
    return when;
}

class CommandStreamTest : public ::testing::Test {
protected:
    Bytes bytes;
    // Each fixture test appends to bytes through a memory output, which accepts every write.
    CommandOutput out = memoryCommandOutput(&bytes);
};

TEST_F(CommandStreamTest, JobHeaderStartsWithTheMagic) {
    // The fixed time makes the stamp digits predictable.
    ASSERT_EQ(writeJobHeaderAt(out, "alice", stampTime()), CommandStatus::Written);
    // The frame length 0x0D is 52 / 4; the five-letter name takes 10 bytes, and 22 zero bytes fill
    // the rest of its 32-byte field.
    const Bytes expected = join({
        ascii("WTGQ"),
        {0x1B, 0x24, 0x30, 0x4A, 0x0D, 0x00, 0x00, 0x00, 0x40, 0x40, 0x40, 0x40},
        ascii("0100"),
        {0x61, 0x00, 0x6C, 0x00, 0x69, 0x00, 0x63, 0x00, 0x65, 0x00},
        zeros(22),
        ascii("20261206094107"),
        {0x00, 0x00},
    });
    EXPECT_EQ(hex(bytes), hex(expected));
    // Magic, frame and payload.
    EXPECT_EQ(bytes.size(), 4u + 12u + 52u);
}

TEST_F(CommandStreamTest, JobHeaderCutsAndWidensTheUserName) {
    // 20 characters, of which the 16th is 0xC3: only 16 are sent, bytes above
    // 0x7F are widened with their sign.
    ASSERT_EQ(writeJobHeaderAt(out, "abcdefghijklmno\xC3qrst", stampTime()), CommandStatus::Written);
    // Offsets 20 to 52: magic 4 + frame 12 + "0100" 4, followed by 16 units of 2 bytes.
    const Bytes name(bytes.begin() + 20, bytes.begin() + 52);
    Bytes expected;
    for (char letter : std::string("abcdefghijklmno")) {
        expected.push_back(static_cast<std::uint8_t>(letter));
        expected.push_back(0x00);
    }
    // The 16th character is the last one sent; the remaining four are dropped.
    expected.push_back(0xC3);
    expected.push_back(0xFF);
    EXPECT_EQ(hex(name), hex(expected));
    // The stamp follows directly, at offsets 52 to 66.
    EXPECT_EQ(hex(Bytes(bytes.begin() + 52, bytes.begin() + 66)), hex(ascii("20261206094107")));
}

TEST_F(CommandStreamTest, JobHeaderWithoutUserNameHasZeroUnits) {
    ASSERT_EQ(writeJobHeaderAt(out, nullptr, stampTime()), CommandStatus::Written);
    // A null name leaves all 16 units zero.
    EXPECT_EQ(hex(Bytes(bytes.begin() + 20, bytes.begin() + 52)), hex(zeros(32)));
}

// Formats a clock reading the same way writeJobHeader does, to bound the stamp it writes.
std::string localStamp(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[15];
    std::strftime(text, sizeof(text), "%Y%m%d%H%M%S", &local);
    return text;
}

TEST_F(CommandStreamTest, JobHeaderReadsTheClock) {
    // Stamps taken before and after the call bracket the writer's own stamp, even across a second
    // boundary.
    const std::string before = localStamp(std::time(nullptr));
    ASSERT_EQ(writeJobHeader(out, "u"), CommandStatus::Written);
    const std::string after = localStamp(std::time(nullptr));
    // 4 + 12 + 52 bytes.
    ASSERT_EQ(bytes.size(), 68u);
    // The local time of the call, to the second; fixed-width digits compare
    // in time order.
    const std::string stamp(bytes.begin() + 52, bytes.begin() + 66);
    EXPECT_LE(before, stamp);
    EXPECT_LE(stamp, after);
}

TEST_F(CommandStreamTest, DocumentTitleHoldsThirtyTwoUnits) {
    // 31 ASCII bytes, 0xE9 as the 32nd, and eight more that do not fit; the split literal stops
    // the hex escape from swallowing the letters A to F that follow it.
    const std::string title = "0123456789012345678901234567890\xE9" "ABCDEFGH";  // 40 bytes
    ASSERT_EQ(writeDocumentTitle(out, title.c_str()), CommandStatus::Written);
    // The length 0x10 is 64 / 4 units.
    Bytes expected = {0x1B, 0x24, 0x30, 0x44, 0x10, 0x00, 0x00, 0x00, 0x40, 0x40, 0x40, 0x40};
    for (std::size_t i = 0; i < 31; ++i) {
        expected.push_back(static_cast<std::uint8_t>(title[i]));
        expected.push_back(0x00);
    }
    // 0xE9 is widened with its sign to E9 FF; the last eight bytes of the title are not sent.
    expected.push_back(0xE9);
    expected.push_back(0xFF);
    EXPECT_EQ(hex(bytes), hex(expected));
}

TEST_F(CommandStreamTest, ShortTitleIsZeroFilled) {
    ASSERT_EQ(writeDocumentTitle(out, "Memo"), CommandStatus::Written);
    // Four letters fill 8 bytes, and 56 zero bytes complete the 64-byte field.
    const Bytes expected = join({
        {0x1B, 0x24, 0x30, 0x44, 0x10, 0x00, 0x00, 0x00, 0x40, 0x40, 0x40, 0x40},
        {0x4D, 0x00, 0x65, 0x00, 0x6D, 0x00, 0x6F, 0x00},
        zeros(56),
    });
    EXPECT_EQ(hex(bytes), hex(expected));
}

TEST_F(CommandStreamTest, SmallCommands) {
    struct Case {
        const char* what;
        CommandStatus (*write)(CommandOutput&);
        Bytes expected;
    };
    // Worked values in the cases below: 0x10102 copies become 02 01; paper 2099 becomes 33 08 and
    // 2970 becomes 9A 0B; mediaType 0x20005 keeps only 05 00.
    const Case cases[] = {
        {"C, 3 copies, no collation", [](CommandOutput& o) { return writeCopies(o, 3, false); },
         {0x1B, 0x24, 0x30, 0x43, 0x01, 0x00, 0x00, 0x00, 0x40, 0x40, 0x40, 0x40, 0x03, 0x00, 0x00, 0x00}},
        {"C, collated, copies cut to 16 bits", [](CommandOutput& o) { return writeCopies(o, 0x10102, true); },
         {0x1B, 0x24, 0x30, 0x43, 0x01, 0x00, 0x00, 0x00, 0x40, 0x40, 0x40, 0x40, 0x02, 0x01, 0x01, 0x00}},
        {"S", [](CommandOutput& o) { return writePrintSetup(o, 0x10003, 2, true, false); },
         {0x1B, 0x24, 0x30, 0x53, 0x02, 0x00, 0x00, 0x00, 0x40, 0x40, 0x40, 0x40,
          0x03, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {"S, engine speed", [](CommandOutput& o) { return writePrintSetup(o, 0, 0, false, true); },
         {0x1B, 0x24, 0x30, 0x53, 0x02, 0x00, 0x00, 0x00, 0x40, 0x40, 0x40, 0x40,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}},
        {"G, 600 dpi", [](CommandOutput& o) { return writeGraphicsSetup(o, 600); },
         {0x1B, 0x24, 0x30, 0x47, 0x03, 0x00, 0x00, 0x00, 0x40, 0x40, 0x40, 0x40,
          0x58, 0x02, 0x58, 0x02, 0x01, 0x00, 0x01, 0x00, 0x20, 0x00, 0x00, 0x01}},
        {"G, 300 dpi", [](CommandOutput& o) { return writeGraphicsSetup(o, 300); },
         {0x1B, 0x24, 0x30, 0x47, 0x03, 0x00, 0x00, 0x00, 0x40, 0x40, 0x40, 0x40,
          0x2C, 0x01, 0x2C, 0x01, 0x01, 0x00, 0x01, 0x00, 0x20, 0x00, 0x00, 0x01}},
        {"P, A4 portrait",
         [](CommandOutput& o) { return writePageSetup(o, PageSetupFields{0, 0, 2099, 2970, 8, 0}); },
         {0x1B, 0x24, 0x30, 0x50, 0x03, 0x00, 0x00, 0x00, 0x40, 0x40, 0x40, 0x40,
          0x00, 0x00, 0x00, 0x00, 0x33, 0x08, 0x9A, 0x0B, 0x08, 0x00, 0x00, 0x00}},
        {"P, landscape Letter with a media type",
         [](CommandOutput& o) { return writePageSetup(o, PageSetupFields{1, 3, 2159, 2794, 6, 0x20005}); },
         {0x1B, 0x24, 0x30, 0x50, 0x03, 0x00, 0x00, 0x00, 0x40, 0x40, 0x40, 0x40,
          0x01, 0x00, 0x03, 0x00, 0x6F, 0x08, 0xEA, 0x0A, 0x06, 0x00, 0x05, 0x00}},
        {"F", [](CommandOutput& o) { return writePageEnd(o, false); },
         {0x1B, 0x24, 0x30, 0x46, 0x01, 0x00, 0x00, 0x00, 0x40, 0x40, 0x40, 0x40, 0x00, 0x00, 0x00, 0x00}},
        {"F, end of copy", [](CommandOutput& o) { return writePageEnd(o, true); },
         {0x1B, 0x24, 0x30, 0x46, 0x01, 0x00, 0x00, 0x00, 0x40, 0x40, 0x40, 0x40, 0x01, 0x00, 0x00, 0x00}},
        {"E", [](CommandOutput& o) { return writeCopyEnd(o); },
         {0x1B, 0x24, 0x30, 0x45, 0x00, 0x00, 0x00, 0x00, 0x40, 0x40, 0x40, 0x40}},
        {"T", [](CommandOutput& o) { return writeJobEnd(o); },
         {0x1B, 0x24, 0x30, 0x54, 0x00, 0x00, 0x00, 0x00, 0x40, 0x40, 0x40, 0x40}},
    };
    for (const Case& c : cases) {
        Bytes written;
        // A fresh output for each case, so the expected bytes cover that one command only.
        CommandOutput output = memoryCommandOutput(&written);
        // A memory output has no flush, so F still reports Written.
        EXPECT_EQ(c.write(output), CommandStatus::Written) << c.what;
        EXPECT_EQ(hex(written), hex(c.expected)) << c.what;
    }
}

TEST_F(CommandStreamTest, RawBandCarriesGeometryAndRows) {
    // Two lines of 32 bytes; the values 1 to 64 make a misplaced byte show up in the hex diff.
    Bytes rows(2 * 32);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<std::uint8_t>(i + 1);
    }
    // A page of 100 lines: one band of 100 lines would sit at -156; here a
    // 2-line band at the same position.
    ASSERT_EQ(writeRawBand(out, BandGeometry{32, 2, -156}, rows.data()), CommandStatus::Written);
    // The rows follow the ten fields directly; R is never padded.
    const Bytes expected = join({
        {0x1B, 0x24, 0x30, 0x52, 0x1A, 0x00, 0x00, 0x00, 0x40, 0x40, 0x40, 0x40},  // 64 / 4 + 10 = 26
        {0x00, 0x01, 0x00, 0x00},  // 256 pixels
        {0x20, 0x00, 0x00, 0x00},  // 32 bytes per line
        {0x02, 0x00, 0x00, 0x00},  // 2 lines
        {0x00, 0x01, 0x00, 0x00},  // 256
        {0x40, 0x00, 0x00, 0x00},  // 64 band bytes
        {0x40, 0x00, 0x00, 0x00},
        {0x00, 0x00, 0x00, 0x00},
        {0x64, 0xFF, 0xFF, 0xFF},  // -156
        {0x00, 0x00, 0x00, 0x00},
        {0x01, 0x00, 0x00, 0x00},
        rows,
    });
    EXPECT_EQ(hex(bytes), hex(expected));
}

TEST_F(CommandStreamTest, CodedBandIsPaddedToThirtyTwoBytes) {
    // 45 bytes is not a multiple of 32, so 19 zero bytes of padding follow the data.
    Bytes coded(45);
    for (std::size_t i = 0; i < coded.size(); ++i) {
        coded[i] = static_cast<std::uint8_t>(0xC0 + i);
    }
    // A full 256-line band with 640 × 8 = 5120 pixels per line; only the 45 coded bytes are sent,
    // not 640 × 256.
    ASSERT_EQ(writeCodedBand(out, BandGeometry{640, 256, 512}, coded.data(), 45), CommandStatus::Written);
    const Bytes expected = join({
        {0x1B, 0x24, 0x30, 0x42, 0x1D, 0x00, 0x00, 0x00, 0x40, 0x40, 0x40, 0x40},  // 13 + 16 = 29
        {0x00, 0x00, 0x01, 0x00},
        {0x00, 0x14, 0x00, 0x00},  // 5120 pixels
        {0x80, 0x02, 0x00, 0x00},  // 640 bytes per line
        {0x00, 0x01, 0x00, 0x00},  // 256 lines
        {0x00, 0x01, 0x00, 0x00},  // 256
        {0x00, 0x01, 0x00, 0x00},
        {0x00, 0x00, 0x00, 0x00},
        {0x2D, 0x00, 0x00, 0x00},  // L = 45
        {0x40, 0x00, 0x00, 0x00},  // padded to 64
        {0x00, 0x00, 0x00, 0x00},
        {0x00, 0x02, 0x00, 0x00},  // position 512
        {0x00, 0x00, 0x00, 0x00},
        {0x01, 0x00, 0x00, 0x00},
        coded,
        zeros(19),
    });
    EXPECT_EQ(hex(bytes), hex(expected));
}

TEST_F(CommandStreamTest, CodedBandOfAWholeMultipleHasNoPadding) {
    const Bytes coded(64, 0x11);
    // 64 is already a multiple of 32, so the padded length equals the coded length and no zeros
    // follow.
    ASSERT_EQ(writeCodedBand(out, BandGeometry{32, 100, -156}, coded.data(), 64), CommandStatus::Written);
    ASSERT_EQ(bytes.size(), 12u + 52u + 64u);
    // 13 fixed units plus 64 / 4 gives 29.
    EXPECT_EQ(hex(Bytes(bytes.begin() + 4, bytes.begin() + 8)), hex({0x1D, 0x00, 0x00, 0x00}));
    // Payload offset 32 holds the padded length, 64.
    EXPECT_EQ(hex(Bytes(bytes.begin() + 12 + 32, bytes.begin() + 12 + 36)), hex({0x40, 0x00, 0x00, 0x00}));
    // Payload offset 40 holds the position, -156 in two's complement.
    EXPECT_EQ(hex(Bytes(bytes.begin() + 12 + 40, bytes.begin() + 12 + 44)), hex({0x64, 0xFF, 0xFF, 0xFF}));
}

TEST_F(CommandStreamTest, RejectsBandsThatCannotBeFramed) {
    // Large enough for any case; only the checks are exercised.
    const Bytes data(256 * 64, 0);
    struct Case {
        const char* what;
        BandGeometry band;
        const std::uint8_t* data;
        std::uint32_t codedLength;
    };
    // Each case breaks either the null-data check or one geometry rule of bandBytes, and is tried
    // on both band writers.
    const Case cases[] = {
        {"no data", {32, 1, 0}, nullptr, 4},
        {"zero stride", {0, 1, 0}, data.data(), 4},
        {"stride not in whole units", {30, 1, 0}, data.data(), 4},
        {"no lines", {32, 0, 0}, data.data(), 4},
        {"more than 256 lines", {32, 257, 0}, data.data(), 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(writeRawBand(out, c.band, c.data), CommandStatus::InvalidArgument) << c.what;
        EXPECT_EQ(writeCodedBand(out, c.band, c.data, c.codedLength), CommandStatus::InvalidArgument) << c.what;
    }
    // A coded band of zero length is rejected even when its geometry is valid.
    EXPECT_EQ(writeCodedBand(out, BandGeometry{32, 1, 0}, data.data(), 0), CommandStatus::InvalidArgument);
    // Rejected bands write nothing and leave the sticky flag clear.
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(out.failed);
}

// An output that takes a fixed number of writes and then refuses.
struct RefusingSink {
    // Writes still accepted; each accepted write uses up one.
    int writesLeft;
    int flushes;
    bool flushWorks;
    Bytes bytes;
};

// Writes are counted per emit, so a command made of several emits can be cut between its head and
// its data.
CommandOutput refusingOutput(RefusingSink* sink) {
    const auto write = [](void* context, const std::uint8_t* data, std::size_t size) {
        auto* s = static_cast<RefusingSink*>(context);
        if (s->writesLeft <= 0) {
            return false;
        }
        --s->writesLeft;
        s->bytes.insert(s->bytes.end(), data, data + size);
        return true;
    };
    const auto flush = [](void* context) {
        auto* s = static_cast<RefusingSink*>(context);
        ++s->flushes;
        return s->flushWorks;
    };
    return CommandOutput{write, flush, sink, false};
}

TEST(CommandOutputFailure, FirstRefusalStopsTheStream) {
    // One write allowed, which the C command uses.
    RefusingSink sink{1, 0, true, {}};
    CommandOutput out = refusingOutput(&sink);
    EXPECT_EQ(writeCopies(out, 1, false), CommandStatus::Written);
    // E's frame is refused, which marks the output failed.
    EXPECT_EQ(writeCopyEnd(out), CommandStatus::WriteFailed);
    EXPECT_TRUE(out.failed);
    sink.writesLeft = 10;  // the output recovers, but the stream is already broken
    // The sticky flag stops these writers before they reach the sink.
    EXPECT_EQ(writeJobEnd(out), CommandStatus::WriteFailed);
    EXPECT_EQ(writePageEnd(out, true), CommandStatus::WriteFailed);
    // Only the 16 bytes of C arrived.
    EXPECT_EQ(sink.bytes.size(), 16u);
    // F returned before flushing because its frame was never written.
    EXPECT_EQ(sink.flushes, 0);
}

TEST(CommandOutputFailure, PageEndFlushesAndReportsAFailedFlush) {
    RefusingSink sink{10, 0, true, {}};
    CommandOutput out = refusingOutput(&sink);
    EXPECT_EQ(writePageEnd(out, false), CommandStatus::Written);
    EXPECT_EQ(sink.flushes, 1);
    sink.flushWorks = false;
    // The F frame is taken but the flush fails, which is still reported as WriteFailed.
    EXPECT_EQ(writePageEnd(out, false), CommandStatus::WriteFailed);
    EXPECT_EQ(sink.flushes, 2);
    EXPECT_TRUE(out.failed);
}

TEST(CommandOutputFailure, BandRefusedHalfWayIsReported) {
    RefusingSink sink{1, 0, true, {}};
    CommandOutput out = refusingOutput(&sink);
    const Bytes rows(32, 0xFF);
    // The head uses the only allowed write, and the rows are refused.
    EXPECT_EQ(writeRawBand(out, BandGeometry{32, 1, -255}, rows.data()), CommandStatus::WriteFailed);
    EXPECT_TRUE(out.failed);
}

TEST(FileCommandOutput, WritesThroughTheStream) {
    // tmpfile gives a real stdio stream that can be read back.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    CommandOutput out = fileCommandOutput(file);
    EXPECT_EQ(writeCopies(out, 3, false), CommandStatus::Written);
    EXPECT_EQ(writePageEnd(out, true), CommandStatus::Written);
    std::rewind(file);
    Bytes read(64);
    // Reads at most 64 bytes; two 16-byte commands are expected.
    read.resize(std::fread(read.data(), 1, read.size(), file));
    std::fclose(file);
    EXPECT_EQ(read.size(), 32u);
    // The letter sits at offset 3 of each frame: 'C' first, then 'F'.
    EXPECT_EQ(read[3], 0x43);
    EXPECT_EQ(read[16 + 3], 0x46);
}

TEST(FileCommandOutput, ReportsAFullDevice) {
    // Writes to /dev/full fail once stdio flushes its buffer.
    std::FILE* file = std::fopen("/dev/full", "wb");
    if (file == nullptr) {
        GTEST_SKIP() << "/dev/full is not available";
    }
    CommandOutput out = fileCommandOutput(file);
    // Buffered: the write is taken, the flush at the page end fails.
    EXPECT_EQ(writeCopies(out, 1, false), CommandStatus::Written);
    EXPECT_EQ(writePageEnd(out, false), CommandStatus::WriteFailed);
    // After the failed flush the output stays failed.
    EXPECT_EQ(writeJobEnd(out), CommandStatus::WriteFailed);
    std::fclose(file);
}

TEST(FileCommandOutput, NoStreamIsAFailedOutput) {
    CommandOutput out = fileCommandOutput(nullptr);
    // A null stream is marked failed up front, so write is never called with it.
    EXPECT_EQ(writeJobEnd(out), CommandStatus::WriteFailed);
}

}  // namespace
