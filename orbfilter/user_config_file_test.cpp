/*
 * Tests the line editing and validation functions directly, then reads and writes real files in a
 * scratch folder. The file tests that give files to group lp run only as root and are skipped
 * otherwise. Each fixture test gets a fresh scratch folder whose "velmora" root does not exist
 * yet, so writes must create it.
 */
#include "user_config_file.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Builds a ConfigLines from literals in the given order.
ConfigLines linesOf(std::initializer_list<const char*> lines) {
    ConfigLines config;
    for (const char* line : lines) config.lines.emplace_back(line);
    return config;
}

TEST(UserConfigLinesTest, KeyIsTheTextBeforeTheFirstEquals) {
    EXPECT_EQ(lineKey("CustomJobName=a=b"), std::optional<std::string>("CustomJobName"));
    // An "=" at the very start gives an empty key, which is different from having no key at all.
    EXPECT_EQ(lineKey("=value"), std::optional<std::string>(""));
    EXPECT_FALSE(lineKey("no equals here"));
}

TEST(UserConfigLinesTest, FindTakesTheFirstExactKeyAndTheWholeRest) {
    // The lowercase key and the line "Custom" without "=" never match. The first exact key wins,
    // and its value keeps the later "=" and the trailing '\r'.
    const ConfigLines config = linesOf({"customjobname=lower", "Custom", "CustomJobName=a=b\r",
                                        "CustomJobName=second", "CustomBox="});
    EXPECT_EQ(findConfigValue(config, "CustomJobName"), std::optional<std::string>("a=b\r"));
    EXPECT_EQ(findConfigValue(config, "CustomBox"), std::optional<std::string>(""));
    EXPECT_FALSE(findConfigValue(config, "Custom"));
    EXPECT_FALSE(findConfigValue(config, "AccessCode"));
}

TEST(UserConfigLinesTest, SetReplacesTheFirstLineAndDropsLaterOnes) {
    ConfigLines config = linesOf({"A=1", "B=2", "A=3", "comment line", "A=4"});
    setConfigValue(config, "A", "new");
    EXPECT_EQ(formatConfigText(config), "A=new\nB=2\ncomment line\n");
    setConfigValue(config, "C", "");
    EXPECT_EQ(formatConfigText(config), "A=new\nB=2\ncomment line\nC=\n");
}

TEST(UserConfigLinesTest, RemoveDropsEveryLineOfTheKey) {
    // "AB" is kept because the whole key before "=" is compared, not a prefix.
    ConfigLines config = linesOf({"A=1", "AB=2", "A=3"});
    EXPECT_EQ(removeConfigKey(config, "A"), 2u);
    EXPECT_EQ(formatConfigText(config), "AB=2\n");
    EXPECT_EQ(removeConfigKey(config, "A"), 0u);
}

TEST(UserConfigLinesTest, ParseKeepsALastLineWithoutLineEnd) {
    EXPECT_EQ(parseConfigText("A=1\nB=2").lines, linesOf({"A=1", "B=2"}).lines);
    EXPECT_EQ(parseConfigText("A=1\n\nB=2\n").lines, linesOf({"A=1", "", "B=2"}).lines);
    EXPECT_TRUE(parseConfigText("").lines.empty());
}

TEST(UserConfigValidationTest, NamesKeysAndValues) {
    EXPECT_TRUE(isValidNameComponent("alice"));
    EXPECT_TRUE(isValidNameComponent("office-2.color"));
    // Each bad name is empty, a dot name, holds a "/" or holds a control character.
    for (const char* bad : {"", ".", "..", "a/b", "/", "a\nb", "tab\t"}) {
        EXPECT_FALSE(isValidNameComponent(bad)) << bad;
    }
    EXPECT_TRUE(isValidConfigKey("UserLoginName"));
    for (const char* bad : {"", "A=B", "A\nB", "A\x7f"}) EXPECT_FALSE(isValidConfigKey(bad));
    EXPECT_FALSE(isValidConfigKey(std::string(kMaxConfigKeyLength + 1, 'k')));

    EXPECT_TRUE(isValidConfigValue(""));
    EXPECT_TRUE(isValidConfigValue("a value with = and \"quotes\""));
    EXPECT_TRUE(isValidConfigValue(std::string(kMaxConfigValueLength, 'v')));
    EXPECT_FALSE(isValidConfigValue(std::string(kMaxConfigValueLength + 1, 'v')));
    // Line ends, escape characters and DEL are all refused as control characters.
    for (const char* bad : {"x\ny", "x\r", "\x1b%-12345X", "del\x7f"}) {
        EXPECT_FALSE(isValidConfigValue(bad)) << bad;
    }
    EXPECT_TRUE(isCredentialKey("UserLoginName"));
    EXPECT_TRUE(isCredentialKey("UserLoginPass"));
    EXPECT_FALSE(isCredentialKey("userloginpass"));
}

TEST(UserConfigValidationTest, FilterPathLimit) {
    // "/usr/share/velmora/" + user + "/" + queue + ".cfg" must stay within
    // 255 characters.
    const std::string user(100, 'u');
    // "/usr/share/velmora/" is 19 characters, plus "/" and ".cfg" gives 24. With a 100-character
    // user, a 131-character queue makes exactly 255 and fits, while 132 does not.
    EXPECT_TRUE(fitsFilterPath(user, std::string(255 - 24 - 100, 'q')));
    EXPECT_FALSE(fitsFilterPath(user, std::string(255 - 24 - 100 + 1, 'q')));
    EXPECT_EQ(userConfigPath("/usr/share/velmora", "alice", "q1"),
              "/usr/share/velmora/alice/q1.cfg");
}

// TearDown asserts the scratch folder is removed, so a failed removal fails the test.
class UserConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = makeScratchFolder("orbconfig-test");
        ASSERT_FALSE(base_.empty());
        root_ = base_ + "/velmora";
    }
    void TearDown() override {
        ASSERT_TRUE(removeScratchFolder(base_));
    }
    static std::string readFile(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::string base_;
    std::string root_;
};

TEST_F(UserConfigFileTest, MissingFileIsReportedAsMissing) {
    // Not even the root exists here, and that still reads as Missing.
    EXPECT_EQ(readUserConfigFile(root_, "alice", "q1").status, ConfigFileStatus::Missing);
}

TEST_F(UserConfigFileTest, WriteCreatesFolderAndFileForGroupLpOnly) {
    if (geteuid() != 0) GTEST_SKIP() << "giving files to group lp needs root";
    const struct group* lp = getgrnam("lp");
    ASSERT_NE(lp, nullptr);

    const WriteResult written =
        writeUserConfigFile(root_, "alice", "q1", linesOf({"A=1", "B=x=y"}));
    ASSERT_TRUE(written.ok) << written.error;
    const std::string folder = root_ + "/alice";
    const std::string path = folder + "/q1.cfg";
    EXPECT_EQ(readFile(path), "A=1\nB=x=y\n");

    struct stat status;
    ASSERT_EQ(stat(root_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0750u);
    // Owner 0 because the test runs as root and the writer gives the file to its own effective
    // user.
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_gid, lp->gr_gid);
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_gid, lp->gr_gid);

    // A folder made beforehand with wider rights is narrowed on the next write.
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_TRUE(writeUserConfigFile(root_, "alice", "q1", linesOf({"A=2"})).ok);
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0750u);
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    const ConfigFileResult readBack = readUserConfigFile(root_, "alice", "q1");
    ASSERT_EQ(readBack.status, ConfigFileStatus::Ok);
    EXPECT_EQ(readBack.config.lines, linesOf({"A=2"}).lines);
}

TEST_F(UserConfigFileTest, SymbolicLinksAreNeverFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "giving files to group lp needs root";
    const std::string elsewhere = base_ + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);

    // A link in place of the user's folder is refused.
    ASSERT_EQ(symlink(elsewhere.c_str(), (root_ + "/mallory").c_str()), 0);
    const WriteResult refused = writeUserConfigFile(root_, "mallory", "q1", linesOf({"A=1"}));
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(access((elsewhere + "/q1.cfg").c_str(), F_OK), 0);

    // A link in place of the file is neither read nor written through.
    const std::string victim = elsewhere + "/victim";
    { std::ofstream(victim) << "untouched\n"; }
    // Writing an empty config for queue q0 creates bob's folder, so the link can then be placed in
    // it.
    ASSERT_TRUE(writeUserConfigFile(root_, "bob", "q0", linesOf({})).ok);
    ASSERT_EQ(symlink(victim.c_str(), (root_ + "/bob/q1.cfg").c_str()), 0);
    EXPECT_EQ(readUserConfigFile(root_, "bob", "q1").status, ConfigFileStatus::Failed);
    // The rename replaces the link itself, so the target keeps its text and lstat then finds a
    // plain file.
    ASSERT_TRUE(writeUserConfigFile(root_, "bob", "q1", linesOf({"A=1"})).ok);
    EXPECT_EQ(readFile(victim), "untouched\n");
    struct stat status;
    ASSERT_EQ(lstat((root_ + "/bob/q1.cfg").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
}

TEST_F(UserConfigFileTest, NoTemporaryFileIsLeftBehind) {
    if (geteuid() != 0) GTEST_SKIP() << "giving files to group lp needs root";
    ASSERT_TRUE(writeUserConfigFile(root_, "alice", "q1", linesOf({"A=1"})).ok);
    ASSERT_TRUE(writeUserConfigFile(root_, "alice", "q1", linesOf({"A=2"})).ok);
    // ls -A lists all entries but "." and "..". The shell test exits 0 only when q1.cfg is the
    // sole entry, so neither write left a temporary file.
    const std::string command = "test \"$(ls -A '" + root_ + "/alice')\" = q1.cfg";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
