#include "sheets/page_copy.h"

#include "scratch_folder.h"
#include "sheets/tmpdir_override.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

class PageCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = makeScratchFolder("page-copy");
        ASSERT_FALSE(folder_.empty());
        // cupsTempFd makes its files in TMPDIR.
        tempFolder_ = folder_ + "/tmp";
        std::filesystem::create_directory(tempFolder_);
        tmpdir_ = std::make_unique<TmpdirOverride>(tempFolder_);
    }
    void TearDown() override {
        tmpdir_.reset();
        removeScratchFolder(folder_);
    }

    // What writePageCopy writes.
    std::string written(const PageCopy& copy) {
        const std::string path = folder_ + "/out";
        cups_file_t* out = cupsFileOpen(path.c_str(), "w");
        EXPECT_NE(out, nullptr);
        EXPECT_TRUE(writePageCopy(copy, out));
        cupsFileClose(out);
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    bool tempFolderEmpty() { return std::filesystem::is_empty(tempFolder_); }

    std::string folder_;
    std::string tempFolder_;
    std::unique_ptr<TmpdirOverride> tmpdir_;
};

TEST_F(PageCopyTest, SmallPagesStayInMemory) {
    PageCopy copy;
    const std::string page("%%Page: 1 1\n\0binary\xff\n", 21);
    ASSERT_TRUE(appendToPageCopy(copy, page.data(), 12));
    ASSERT_TRUE(appendToPageCopy(copy, page.data() + 12, page.size() - 12));
    EXPECT_EQ(copy.spillFd, -1);
    EXPECT_EQ(pageCopyLength(copy), page.size());
    EXPECT_EQ(written(copy), page);
    clearPageCopy(copy);
    EXPECT_EQ(pageCopyLength(copy), 0u);
    EXPECT_EQ(written(copy), "");
}

// Beyond the memory limit the copy moves to a file without a name; it is
// still written whole, in order, and the next page starts empty.
TEST_F(PageCopyTest, LargePagesMoveToANamelessFile) {
    PageCopy copy;
    copy.memoryLimit = 1000;
    std::string page;
    for (int i = 0; i < 300; ++i) {
        const std::string piece = "line " + std::to_string(i) + "\n";
        page += piece;
        ASSERT_TRUE(appendToPageCopy(copy, piece.data(), piece.size()));
        EXPECT_LE(copy.capacity, copy.memoryLimit);
    }
    ASSERT_GE(copy.spillFd, 0);
    struct stat status {};
    ASSERT_EQ(fstat(copy.spillFd, &status), 0);
    EXPECT_EQ(status.st_nlink, 0u);  // unlinked at once
    EXPECT_TRUE(tempFolderEmpty());
    EXPECT_EQ(pageCopyLength(copy), page.size());
    EXPECT_EQ(written(copy), page);
    // Written twice gives the same bytes (reading does not move the copy).
    EXPECT_EQ(written(copy), page);

    clearPageCopy(copy);
    ASSERT_TRUE(appendToPageCopy(copy, "small", 5));
    EXPECT_EQ(written(copy), "small");
    // A second large page reuses the file from its start.
    const std::string big(2500, 'x');
    ASSERT_TRUE(appendToPageCopy(copy, big.data(), big.size()));
    EXPECT_EQ(written(copy), "small" + big);
    ASSERT_EQ(fstat(copy.spillFd, &status), 0);
    EXPECT_EQ(static_cast<std::size_t>(status.st_size), big.size() + 5);

    releasePageCopy(copy);
    EXPECT_EQ(copy.spillFd, -1);
    EXPECT_TRUE(tempFolderEmpty());
}

// One append larger than the limit goes straight to the file; exactly the
// limit stays in memory.
TEST_F(PageCopyTest, MemoryLimitIsExact) {
    PageCopy copy;
    copy.memoryLimit = 64;
    const std::string limit(64, 'a');
    ASSERT_TRUE(appendToPageCopy(copy, limit.data(), limit.size()));
    EXPECT_EQ(copy.spillFd, -1);
    ASSERT_TRUE(appendToPageCopy(copy, "b", 1));
    EXPECT_GE(copy.spillFd, 0);
    EXPECT_EQ(written(copy), limit + "b");
}

// Without a place for the file, the copy reports that it cannot keep the page.
TEST_F(PageCopyTest, NoTemporaryFolder) {
    TmpdirOverride missing(folder_ + "/missing");
    PageCopy copy;
    copy.memoryLimit = 8;
    EXPECT_TRUE(appendToPageCopy(copy, "12345678", 8));
    EXPECT_FALSE(appendToPageCopy(copy, "9", 1));
}

}  // namespace
