/*
 * Runs each cleanup case in a child process through gtest death tests, then checks from the parent
 * whether the armed temporary file is still there after the child died by its signal.
 */
#include "temp_cleanup.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <unistd.h>

#include "ppd_test_support.h"

namespace {

bool exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

TEST(TempCleanup, TerminationSignalRemovesTheArmedFileAndStillEndsTheProgram) {
  ppdtest::ServerRoot root;
  ASSERT_TRUE(root.ok());
  const std::string tmp = root.ppdPath("office") + ".tmp.abcdef";
  ASSERT_TRUE(ppdtest::writeFile(tmp, "*PPD-Adobe: \"4.3\"\n"));

  // The file is written again after each round so the next signal has something to remove.
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGXFSZ}) {
    // The child resets the signal to its default action first, since installTempCleanupHandlers
    // skips any signal that is ignored.
    EXPECT_EXIT(
        {
          std::signal(signalNumber, SIG_DFL);
          installTempCleanupHandlers();
          armTempCleanup(tmp);
          raise(signalNumber);
        },
        ::testing::KilledBySignal(signalNumber), "")
        << signalNumber;
    EXPECT_FALSE(exists(tmp)) << signalNumber;
    ASSERT_TRUE(ppdtest::writeFile(tmp, "again\n"));
  }
}

TEST(TempCleanup, DisarmedFileStays) {
  ppdtest::ServerRoot root;
  ASSERT_TRUE(root.ok());
  const std::string tmp = root.ppdPath("office") + ".tmp.abcdef";
  ASSERT_TRUE(ppdtest::writeFile(tmp, "kept\n"));
  EXPECT_EXIT(
      {
        std::signal(SIGTERM, SIG_DFL);
        installTempCleanupHandlers();
        armTempCleanup(tmp);
        disarmTempCleanup();
        raise(SIGTERM);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_TRUE(exists(tmp));
}

TEST(TempCleanup, IgnoredSignalStaysIgnored) {
  // A signal ignored before installation stays ignored, so raise returns and the child reaches
  // _Exit(7).
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_IGN);
        installTempCleanupHandlers();
        raise(SIGHUP);
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST(TempCleanup, RefusesAPathLongerThanItCanHold) {
  EXPECT_FALSE(armTempCleanup(std::string(kMaxCleanupPathLength + 1, 'x')));
  EXPECT_TRUE(armTempCleanup(std::string(kMaxCleanupPathLength, 'x')));
  disarmTempCleanup();
}

}  // namespace
