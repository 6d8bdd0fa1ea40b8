/*
 * Tests the editor directly against files in a scratch server root, checking the PPD's contents,
 * inode, owner, group and mode, and the folder listing, which shows whether a temporary file was
 * left behind after success, failure or an early end. Cases cover a missing PPD or folder, a
 * folder or symbolic link in the PPD's place, an editor dropped before commit and a rename that
 * cannot succeed.
 */
#include "ppd_default_editor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "ppd_test_support.h"

namespace {

using ppdtest::folderEntries;
using ppdtest::readFileOrEmpty;
using ppdtest::writeFile;

constexpr uid_t kNobodyUser = 65534;
constexpr gid_t kNobodyGroup = 65534;

OptionPairs pairsOf(const std::vector<std::string>& keys, const std::vector<std::string>& values) {
  return OptionPairs{keys, values};
}

class EditorTest : public ::testing::Test {
 protected:
  // Every test starts from the shared test PPD; an empty read means it could not be found, and the
  // message names its path.
  void SetUp() override {
    ASSERT_TRUE(root.ok());
    original = ppdtest::testPpd();
    ASSERT_FALSE(original.empty()) << ppdtest::kTestPpdPath;
  }
  ppdtest::ServerRoot root;
  std::string original;
};

TEST_F(EditorTest, SuccessfulRewriteReplacesTheFileAndLeavesNoTemporaryFile) {
  const std::string ppd = root.ppdPath("office");
  ASSERT_TRUE(writeFile(ppd, original));
  struct stat before;
  ASSERT_EQ(stat(ppd.c_str(), &before), 0);
  {
    PpdDefaultEditor editor(ppd);
    ASSERT_FALSE(failed(editor)) << editor.errorText;
    EXPECT_EQ(editor.tmpPath.rfind(ppd + kTmpPathInfix, 0), 0u) << editor.tmpPath;
    EXPECT_EQ(folderEntries(root.ppdFolder()).size(), 2u);  // the PPD and its temporary file
    rewriteDefaults(editor, pairsOf({"Duplex"}, {"DuplexNoTumble"}));
    EXPECT_FALSE(failed(editor)) << editor.errorText;
    EXPECT_TRUE(editor.errorText.empty());
  }
  EXPECT_EQ(readFileOrEmpty(ppd), ppdtest::replaceOnce(original, "*DefaultDuplex: None\n",
                                                       "*DefaultDuplex: DuplexNoTumble\n"));
  EXPECT_EQ(folderEntries(root.ppdFolder()), std::vector<std::string>{"office.ppd"});
  // A new file took the old one's place in one step; the old one was never refilled.
  struct stat after;
  ASSERT_EQ(stat(ppd.c_str(), &after), 0);
  // A new inode shows the PPD was replaced by rename rather than rewritten in place, so a reader
  // never met a partial file.
  EXPECT_NE(after.st_ino, before.st_ino);
}

TEST_F(EditorTest, KeepsOwnerGroupAndMode) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "giving a file to another owner needs root";
  }
  const std::string ppd = root.ppdPath("office");
  ASSERT_TRUE(writeFile(ppd, original));
  // Each pass re-applies owner and mode to the file the previous pass put in place, and 0444
  // checks that a read-only PPD can still be replaced.
  for (const mode_t mode : {mode_t{0640}, mode_t{0604}, mode_t{0444}}) {
    ASSERT_EQ(chown(ppd.c_str(), kNobodyUser, kNobodyGroup), 0);
    ASSERT_EQ(chmod(ppd.c_str(), mode), 0);
    {
      PpdDefaultEditor editor(ppd);
      rewriteDefaults(editor, pairsOf({"PageSize"}, {"A4"}));
      ASSERT_FALSE(failed(editor)) << editor.errorText;
    }
    struct stat status;
    ASSERT_EQ(stat(ppd.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kNobodyUser);
    EXPECT_EQ(status.st_gid, kNobodyGroup);
    EXPECT_EQ(status.st_mode & 07777, mode);
  }
}

TEST_F(EditorTest, KeepsModeForItsOwnUser) {
  const std::string ppd = root.ppdPath("office");
  ASSERT_TRUE(writeFile(ppd, original));
  // Run as the file's own user, so owner and group already match and commit skips fchown; only
  // fchmod restores 0640.
  ASSERT_EQ(chmod(ppd.c_str(), 0640), 0);
  {
    PpdDefaultEditor editor(ppd);
    rewriteDefaults(editor, pairsOf({"PageSize"}, {"A4"}));
    ASSERT_FALSE(failed(editor)) << editor.errorText;
  }
  struct stat status;
  ASSERT_EQ(stat(ppd.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(status.st_uid, geteuid());
}

TEST_F(EditorTest, MissingPpdIsReportedAndNothingIsCreated) {
  const std::string ppd = root.ppdPath("office");
  PpdDefaultEditor editor(ppd);
  EXPECT_TRUE(failed(editor));
  // A PPD that cannot be opened reports the bare system message, without the "ppddefault: "
  // prefix.
  EXPECT_EQ(editor.errorText, std::string(std::strerror(ENOENT)) + "\n");
  EXPECT_TRUE(editor.tmpPath.empty());
  // Both calls return at once on a failed editor, so the folder stays empty.
  rewriteDefaults(editor, pairsOf({"PageSize"}, {"A4"}));
  commit(editor);
  EXPECT_TRUE(folderEntries(root.ppdFolder()).empty());
}

TEST_F(EditorTest, MissingPpdFolderIsReportedAndNothingIsCreated) {
  const std::string ppd = root.path() + "/absent/office.ppd";
  {
    PpdDefaultEditor editor(ppd);
    EXPECT_TRUE(failed(editor));
    EXPECT_EQ(editor.errorText, std::string(std::strerror(ENOENT)) + "\n");
    rewriteDefaults(editor, pairsOf({}, {}));
  }
  // Only the ppd folder remains in the root; the absent folder is not created.
  EXPECT_EQ(folderEntries(root.path()), std::vector<std::string>{"ppd"});
}

TEST_F(EditorTest, FolderInPlaceOfThePpdIsNotTouched) {
  const std::string ppd = root.ppdPath("office");
  ASSERT_EQ(mkdir(ppd.c_str(), 0755), 0);
  {
    PpdDefaultEditor editor(ppd);
    EXPECT_TRUE(failed(editor));
    EXPECT_EQ(editor.errorText, "ppddefault: " + ppd + ": not a regular file\n");
    rewriteDefaults(editor, pairsOf({"PageSize"}, {"A4"}));
  }
  EXPECT_EQ(folderEntries(root.ppdFolder()), std::vector<std::string>{"office.ppd"});
  EXPECT_TRUE(folderEntries(ppd).empty());
}

TEST_F(EditorTest, SymbolicLinkAndItsTargetAreNotTouched) {
  const std::string target = root.path() + "/vendor.ppd";
  const std::string ppd = root.ppdPath("office");
  ASSERT_TRUE(writeFile(target, original));
  ASSERT_EQ(symlink(target.c_str(), ppd.c_str()), 0);
  {
    PpdDefaultEditor editor(ppd);
    EXPECT_TRUE(failed(editor));
    rewriteDefaults(editor, pairsOf({"PageSize"}, {"A4"}));
  }
  // The link's target keeps its text and the link stays a link, since lstat refused it before
  // anything was opened.
  EXPECT_EQ(readFileOrEmpty(target), original);
  struct stat status;
  ASSERT_EQ(lstat(ppd.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_EQ(folderEntries(root.ppdFolder()), std::vector<std::string>{"office.ppd"});
}

TEST_F(EditorTest, EditorDroppedBeforeCommitLeavesThePpdAndNoTemporaryFile) {
  const std::string ppd = root.ppdPath("office");
  ASSERT_TRUE(writeFile(ppd, original));
  {
    PpdDefaultEditor editor(ppd);
    ASSERT_FALSE(failed(editor));
    // Half the work done, as when something stops the run early.
    editor.output << "*PPD-Adobe: \"4.3\"\n";
    editor.output.flush();
  }
  EXPECT_EQ(readFileOrEmpty(ppd), original);
  EXPECT_EQ(folderEntries(root.ppdFolder()), std::vector<std::string>{"office.ppd"});
}

TEST_F(EditorTest, FailedRenameLeavesThePpdAndNoTemporaryFile) {
  const std::string ppd = root.ppdPath("office");
  ASSERT_TRUE(writeFile(ppd, original));
  {
    PpdDefaultEditor editor(ppd);
    ASSERT_FALSE(failed(editor));
    // Something takes the PPD's name meanwhile and makes the rename impossible.
    const std::string aside = root.path() + "/aside.ppd";
    // Moves the PPD aside and puts a non-empty folder under its name, so renaming the temporary
    // file onto that name fails while the already opened input still reads the moved file.
    ASSERT_EQ(rename(ppd.c_str(), aside.c_str()), 0);
    ASSERT_EQ(mkdir(ppd.c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(ppd + "/occupied", "x"));
    rewriteDefaults(editor, pairsOf({"PageSize"}, {"A4"}));
    EXPECT_TRUE(failed(editor));
    EXPECT_EQ(editor.errorText.rfind("ppddefault: cannot replace " + ppd + ": ", 0), 0u)
        << editor.errorText;
  }
  EXPECT_EQ(folderEntries(root.ppdFolder()), std::vector<std::string>{"office.ppd"});
  // The folder that took the PPD's name keeps its one entry, and the temporary file was removed by
  // the destructor.
  EXPECT_EQ(folderEntries(ppd), std::vector<std::string>{"occupied"});
}

}  // namespace
