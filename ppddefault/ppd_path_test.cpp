/*
 * Checks the queue name rules, the shape of the PPD path and the choice of server root with gtest,
 * including the boundary lengths of 127 and 128 bytes and the empty and unset CUPS_SERVERROOT
 * cases.
 */
#include "ppd_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(IsValidQueueName, AcceptsWhatTheSchedulerAccepts) {
  const std::vector<std::string> valid = {
      "office",
      "Office-2_3.x",
      "a",
      "printer@host",
      "..",  // "...ppd" stays inside the ppd folder
      "\xc3\xa9tage",
      std::string(kMaxQueueNameLength, 'q'),
  };
  for (const std::string& name : valid) {
    EXPECT_TRUE(isValidQueueName(name)) << name;
  }
}

TEST(IsValidQueueName, RefusesNamesThatCouldLeaveThePpdFolderOrAreNotQueueNames) {
  const std::vector<std::string> invalid = {
      "",
      "/",
      "../office",
      "ppd/office",
      "/etc/passwd",
      "a\\b",
      "two words",
      "tab\tname",
      "line\nbreak",
      "cr\rname",
      std::string("del\x7f", 4),
      "what?",
      "it's",
      "say\"",
      "hash#",
      std::string(kMaxQueueNameLength + 1, 'q'),
  };
  for (const std::string& name : invalid) {
    EXPECT_FALSE(isValidQueueName(name)) << name;
  }
}

TEST(MakePpdPath, IsTheQueueFileInThePpdFolder) {
  EXPECT_EQ(makePpdPath("/etc/cups", "office"), "/etc/cups/ppd/office.ppd");
  EXPECT_EQ(makePpdPath("/tmp/root", "Office-2"), "/tmp/root/ppd/Office-2.ppd");
}

TEST(ServerRootFromEnvironment, UsesCupsServerRootWhenSet) {
  // The value is copied before the test changes the variable, since the pointer getenv returned
  // may be overwritten by setenv or unsetenv. It is put back at the end so later tests see the
  // same environment.
  const char* saved = std::getenv("CUPS_SERVERROOT");
  const std::string savedValue = saved == nullptr ? "" : saved;

  unsetenv("CUPS_SERVERROOT");
  EXPECT_EQ(serverRootFromEnvironment(), "/etc/cups");
  // An empty value counts as unset and gives the default.
  setenv("CUPS_SERVERROOT", "", 1);
  EXPECT_EQ(serverRootFromEnvironment(), "/etc/cups");
  setenv("CUPS_SERVERROOT", "/tmp/sandbox/etc", 1);
  EXPECT_EQ(serverRootFromEnvironment(), "/tmp/sandbox/etc");

  if (saved == nullptr) {
    unsetenv("CUPS_SERVERROOT");
  } else {
    setenv("CUPS_SERVERROOT", savedValue.c_str(), 1);
  }
}

}  // namespace
