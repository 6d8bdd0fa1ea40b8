/*
 * Tests line_io against real files. Each case writes bytes to a scratch file, opens it with
 * cupsFileOpen, and compares what the readers return or the writers leave with the expected bytes.
 * The lines from readLine serve as the reference for the block reader, which is fed the same bytes
 * in odd-sized blocks. /dev/full brings on write failures, and copyLinesUntil runs twice on one
 * input to show the stop line passing from one stage to the next.
 */
#include "line_io.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// A scratch file that holds given bytes and is removed afterwards.
class ScratchFile {
public:
    // mkstemp fills the X's with a unique name and creates the file; only the path is used later,
    // so the descriptor is closed at once.
    ScratchFile() {
        char pattern[] = "/tmp/orbfilter-line-XXXXXX";
        int fd = mkstemp(pattern);
        if (fd >= 0) {
            close(fd);
        }
        path_ = pattern;
    }
    // Removing the file here means every test leaves nothing behind in /tmp.
    ~ScratchFile() { unlink(path_.c_str()); }
    // Copying is deleted so only one object owns, and removes, the file.
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    void write(const std::string& bytes) const {
        // Binary mode with truncation writes NUL and high bytes unchanged and replaces earlier
        // content.
        std::ofstream file(path_, std::ios::binary | std::ios::trunc);
        file << bytes;
    }
    std::string read() const {
        std::ifstream file(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

std::vector<std::string> readAllLines(const std::string& bytes) {
    ScratchFile file;
    file.write(bytes);
    cups_file_t* input = cupsFileOpen(file.path(), "r");
    std::vector<std::string> lines;
    Line line;
    // Every line or piece is kept, and each must be followed by the NUL that readLine adds; after
    // the loop the line must be empty.
    while (readLine(input, line)) {
        lines.emplace_back(line.data, line.length);
        EXPECT_EQ(line.data[line.length], '\0');
    }
    EXPECT_EQ(line.length, 0u);
    cupsFileClose(input);
    return lines;
}

TEST(LineIoTest, LinesKeepTheirEndsAndNulBytes) {
    // The binary line's length, 9, is given explicitly because its literal holds a NUL; the last
    // line has no line end.
    const std::string bytes = std::string("first\n") + std::string("bin\0ary\xff\n", 9) +
                              "crlf\r\n" + "cr\r" + "last";
    std::vector<std::string> expected = {"first\n", std::string("bin\0ary\xff\n", 9), "crlf\r\n",
                                         "cr\r", "last"};
    EXPECT_EQ(readAllLines(bytes), expected);
}

TEST(LineIoTest, LongLinesArriveInPiecesThatJoinUp) {
    // 24593 x's plus an LF make a 24594-byte line, and with pieces of at most 8190 bytes it needs
    // at least four of them.
    std::string longLine(3 * kLineBufferSize + 17, 'x');
    longLine[100] = '\0';
    longLine += "\n";
    std::vector<std::string> pieces = readAllLines(longLine + "next\n");
    ASSERT_GE(pieces.size(), 5u);
    std::string joined;
    // The last element is the line "next" and is left out of the join.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        EXPECT_LT(pieces[i].size(), kLineBufferSize);
        joined += pieces[i];
    }
    EXPECT_EQ(joined, longLine);
    EXPECT_EQ(pieces.back(), "next\n");
}

TEST(LineIoTest, WritersPassBytesThrough) {
    ScratchFile file;
    cups_file_t* output = cupsFileOpen(file.path(), "w");
    ASSERT_NE(output, nullptr);
    Line line;
    std::memcpy(line.data, "a\0b\n", 4);
    line.length = 4;
    // 5000 bytes exceed the 1024-byte stack buffer, so this sends writeFormatted down its heap
    // path.
    std::string big(5000, 'y');
    EXPECT_TRUE(writeLine(output, line));
    EXPECT_TRUE(writeText(output, "text;"));
    EXPECT_TRUE(writeBytes(output, "", 0));
    EXPECT_TRUE(writeFormatted(output, "[%s=%d]", "n", 7));
    EXPECT_TRUE(writeFormatted(output, "%s", big.c_str()));
    EXPECT_EQ(cupsFileClose(output), 0);
    EXPECT_EQ(file.read(), std::string("a\0b\n", 4) + "text;[n=7]" + big);
}

TEST(LineIoTest, WriteErrorsAreReported) {
    cups_file_t* output = cupsFileOpen("/dev/full", "w");
    ASSERT_NE(output, nullptr);
    std::string big(3 * kLineBufferSize, 'z');
    bool ok = writeBytes(output, big.data(), big.size());
    // The flush runs before the && so it happens even when the write already failed; the buffered
    // write may succeed until the flush.
    ok = cupsFileFlush(output) == 0 && ok;
    EXPECT_FALSE(ok);
    cupsFileClose(output);
}

// The block reader hands out exactly the lines and pieces readLine does,
// whatever the line ends, lengths and bytes.
TEST(LineIoTest, BlockReaderGivesTheLinesReadLineGives) {
    std::string text = "%!PS-Adobe-3.0\nunix\nmac\rwindows\r\n\r\n\n";
    text += std::string("with\0nul\n", 9);
    // The lengths 8190, 8191, 8192, 8193 and 24581 sit around the piece size, so ends fall just
    // before, on and after a piece boundary.
    for (std::size_t length : {kLineBufferSize - 2, kLineBufferSize - 1, kLineBufferSize,
                               kLineBufferSize + 1, 3 * kLineBufferSize + 5}) {
        text += std::string(length, 'x') + "\n";
        text += std::string(length - 1, 'y') + "\r\n";  // CR LF at every place around a piece end
        text += std::string(length - 1, 'z') + "\r";
    }
    // Growing past 3 * 65536 bytes makes the block buffer refill many times.
    while (text.size() < 3 * kBlockReaderSize) {  // lines across block refills
        text += "72 700 moveto (page text) show\n";
    }
    // A last line without a line end is only handed out once ended is set.
    text += "no line end at the end";
    ScratchFile file;
    file.write(text);

    std::vector<std::string> expected;
    cups_file_t* input = cupsFileOpen(file.path(), "r");
    ASSERT_NE(input, nullptr);
    Line line;
    while (readLine(input, line)) {
        expected.emplace_back(line.data, line.length);
    }
    cupsFileClose(input);

    // Fed in blocks of an odd size, so that lines straddle every refill.
    constexpr std::size_t kFeedSize = 4999;
    std::vector<std::string> lines;
    // The reader lives on the heap, keeping its 65536-byte buffer off the stack.
    auto reader = std::make_unique<BlockLineReader>();
    const char* data;
    std::size_t length;
    for (std::size_t fed = 0; fed < text.size();) {
        // fed advances by what was taken, since appendBlockBytes may take less than offered;
        // draining lines after each feed frees room for the next.
        fed += appendBlockBytes(*reader, text.data() + fed,
                                std::min(kFeedSize, text.size() - fed));
        while (takeBlockLine(*reader, data, length)) {
            lines.emplace_back(data, length);
        }
    }
    // Setting ended releases the bytes left over, which are fewer than a whole line's room,
    // including the last line.
    reader->ended = true;
    while (takeBlockLine(*reader, data, length)) {
        lines.emplace_back(data, length);
    }

    // Pairs are compared before the counts, so the first line that differs is reported with both
    // sizes.
    for (std::size_t i = 0; i < lines.size() && i < expected.size(); ++i) {
        ASSERT_EQ(lines[i], expected[i]) << "line " << i << ": " << lines[i].size() << " bytes, readLine "
                                         << expected[i].size();
    }
    EXPECT_EQ(lines.size(), expected.size());
}

TEST(LineIoTest, LineTests) {
    Line line;
    setLine(line, "%%BeginSetup\n");
    EXPECT_TRUE(lineBeginsWith(line, "%%BeginSetup"));
    EXPECT_TRUE(lineBeginsWith(line, "%%Begin"));
    EXPECT_FALSE(lineBeginsWith(line, "%%BeginProlog"));
    EXPECT_TRUE(lineEquals(line, "%%BeginSetup\n"));
    EXPECT_FALSE(lineEquals(line, "%%BeginSetup"));
    EXPECT_TRUE(lineContains(line, "Setup\n"));
    EXPECT_FALSE(lineContains(line, "Prolog"));

    // A line shorter than the keyword never begins with it, even when it is
    // the keyword's own start (a last line without line end, say).
    setLine(line, "%%End");
    EXPECT_FALSE(lineBeginsWith(line, "%%EndComments"));
    setLine(line, "%%EndComments");
    EXPECT_TRUE(lineBeginsWith(line, "%%EndComments"));

    // These 8 bytes hold a NUL at index 4, where the keyword expects 'g'.
    std::memcpy(line.data, "%%Be\0gin", 8);  // a NUL byte matches no keyword character
    line.length = 8;
    EXPECT_FALSE(lineBeginsWith(line, "%%BeginSetup"));
    EXPECT_TRUE(lineContains(line, "gin"));
    // These 13 bytes place the NUL after "%%Begin", so the shorter keyword matches but the longer
    // one does not.
    std::memcpy(line.data, "%%Begin\0Setup", 13);  // bytes after a NUL byte still count
    line.length = 13;
    EXPECT_TRUE(lineBeginsWith(line, "%%Begin"));
    EXPECT_FALSE(lineBeginsWith(line, "%%BeginSetup"));
}

TEST(LineIoTest, CopyLinesUntilLeavesTheEndLine) {
    ScratchFile in;
    in.write("one\ntwo\n%%EndSetup\nafter\n");
    ScratchFile out;
    cups_file_t* input = cupsFileOpen(in.path(), "r");
    cups_file_t* output = cupsFileOpen(out.path(), "w");
    Line current;
    setLine(current, "start\n");
    // The first call writes "start", "one" and "two" and stops with "%%EndSetup" held in current.
    EXPECT_EQ(copyLinesUntil(input, output, current, "%%EndSetup"), StageOutcome::kEndLine);
    EXPECT_TRUE(lineEquals(current, "%%EndSetup\n"));
    // The second call writes the held line and "after", then runs out of input, so the output
    // holds every line exactly once.
    EXPECT_EQ(copyLinesUntil(input, output, current, "%%Missing"), StageOutcome::kEndOfInput);
    cupsFileClose(input);
    cupsFileClose(output);
    EXPECT_EQ(out.read(), "start\none\ntwo\n%%EndSetup\nafter\n");
}

}  // namespace
