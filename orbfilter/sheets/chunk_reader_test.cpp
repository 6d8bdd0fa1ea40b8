/*
 * Tests readChunkFrom and copyRemaining on files written to a per-test scratch folder that
 * TearDown removes. The cases read in full chunks until a short final one, and they open a folder
 * as input to tell a read error apart from the end of a file. They also check each of the three
 * StreamOutcome results of copying.
 */
#include "sheets/chunk_reader.h"

#include "scratch_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

class ChunkReaderTest : public testing::Test {
protected:
    void SetUp() override { folder_ = makeScratchFolder("chunk-reader"); }
    void TearDown() override { removeScratchFolder(folder_); }
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = folder_ + "/" + name;
        // The temporary stream is closed at the end of the statement, so the bytes are on disk
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string folder_;
};

TEST_F(ChunkReaderTest, FullChunksThenTheEnd) {
    std::string bytes(10, 'x');
    // A NUL in the middle checks that bytes are counted, not text.
    bytes[3] = '\0';
    cups_file_t* input = cupsFileOpen(write("in", bytes).c_str(), "r");
    char buffer[4];
    ChunkRead first = readChunkFrom(input, buffer, sizeof buffer);
    EXPECT_EQ(first.length, 4u);
    EXPECT_FALSE(first.ended);
    EXPECT_EQ(std::string(buffer, 4), bytes.substr(0, 4));
    ChunkRead second = readChunkFrom(input, buffer, sizeof buffer);
    EXPECT_EQ(second.length, 4u);
    EXPECT_FALSE(second.ended);
    // Ten bytes in chunks of four: the third read gets only 2 and so marks the end.
    ChunkRead last = readChunkFrom(input, buffer, sizeof buffer);
    EXPECT_EQ(last.length, 2u);
    EXPECT_TRUE(last.ended);
    EXPECT_FALSE(last.failed);
    // Reading again after the end still reports ended, with no bytes and no error.
    ChunkRead after = readChunkFrom(input, buffer, sizeof buffer);
    EXPECT_EQ(after.length, 0u);
    EXPECT_TRUE(after.ended);
    EXPECT_FALSE(after.failed);
    cupsFileClose(input);
}

TEST_F(ChunkReaderTest, ReadErrorIsNotTheEnd) {
    // A folder opened for reading: every read fails.
    int descriptor = open(folder_.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    cups_file_t* input = cupsFileOpenFd(descriptor, "r");
    ASSERT_NE(input, nullptr);
    char buffer[16];
    ChunkRead read = readChunkFrom(input, buffer, sizeof buffer);
    EXPECT_EQ(read.length, 0u);
    EXPECT_TRUE(read.failed);
    cupsFileClose(input);
}

TEST_F(ChunkReaderTest, CopyRemainingReportsEachOutcome) {
    // The 100003 bytes span two 65536-byte blocks, and the NUL, 0xff and newline at the end check
    // that the copy is byte-exact.
    const std::string bytes = std::string(100000, 'a') + std::string("\0\xff\n", 3);
    cups_file_t* input = cupsFileOpen(write("in", bytes).c_str(), "r");
    std::string outPath = folder_ + "/out";
    cups_file_t* output = cupsFileOpen(outPath.c_str(), "w");
    EXPECT_EQ(copyRemaining(input, output), StreamOutcome::kCompleted);
    cupsFileClose(input);
    cupsFileClose(output);
    std::ifstream in(outPath, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);

    int descriptor = open(folder_.c_str(), O_RDONLY);
    cups_file_t* unreadable = cupsFileOpenFd(descriptor, "r");
    output = cupsFileOpen(outPath.c_str(), "w");
    EXPECT_EQ(copyRemaining(unreadable, output), StreamOutcome::kReadFailed);
    cupsFileClose(unreadable);
    cupsFileClose(output);

    input = cupsFileOpen(write("in2", bytes).c_str(), "r");
    // Every write to /dev/full fails, so the copy stops with kWriteFailed.
    cups_file_t* full = cupsFileOpen("/dev/full", "w");
    EXPECT_EQ(copyRemaining(input, full), StreamOutcome::kWriteFailed);
    cupsFileClose(input);
    cupsFileClose(full);
}

}  // namespace
