#include "queue_defaults.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

// libcups 2.4 keeps a few strings of the cache that cupsMarkOptions builds
// for a PPD after ppdClose; a filter marks options once per job, so only
// the leak checker of the sanitizer build sees them.
// (libcups is built without frame pointers: the full unwinder is needed to
// see the cache's frame in every such allocation.)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:_ppdCacheCreateWithPPD\n";
}
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace hbr {
namespace {

// The product PPD with the defaults an administrator might have chosen.
std::string queuePpd(const std::map<std::string, std::string>& defaults) {
  std::ifstream in(std::string(VELMORA_BINARY_DIR) + "/ppd/models/velmora-hbr.ppd");
  std::stringstream text;
  std::string line;
  while (std::getline(in, line)) {
    for (const auto& d : defaults) {
      const std::string keyword = "*Default" + d.first + ":";
      if (line.rfind(keyword, 0) == 0) line = keyword + " " + d.second;
    }
    text << line << "\n";
  }
  return text.str();
}

class QueueDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/queue-defaults-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = pattern;
    std::ofstream(path_) << queuePpd({{"CaBrightness", "40"},
                                      {"CaContrast", "-20"},
                                      {"Feeding", "On"},
                                      {"EngineSpeed", "On"},
                                      {"PageSize", "Letter"},
                                      {"Resolution", "300dpi"}});
  }
  void TearDown() override { unlink(path_.c_str()); }

  // The options after the queue's defaults were added, as "name=value" in a map.
  std::map<std::string, std::string> withDefaults(const char* jobOptions, const char* ppd) {
    cups_option_t* options = nullptr;
    int count = cupsParseOptions(jobOptions, 0, &options);
    count = addQueueDefaults(ppd, count, &options);
    std::map<std::string, std::string> result;
    for (int i = 0; i < count; ++i) result[options[i].name] = options[i].value;
    cupsFreeOptions(count, options);
    return result;
  }

  std::string path_;
};

TEST_F(QueueDefaultsTest, DefaultsFillWhatTheJobDoesNotSet) {
  struct Case {
    const char* jobOptions;
    std::map<std::string, std::string> expected;  // a subset of the result
  } cases[] = {
      {"", {{"CaBrightness", "40"}, {"CaContrast", "-20"}, {"Feeding", "On"},
            {"EngineSpeed", "On"}, {"PageSize", "Letter"}, {"InputSlot", "Auto"}}},
      {"CaBrightness=-20 Feeding=Off", {{"CaBrightness", "-20"}, {"Feeding", "Off"},
                                        {"CaContrast", "-20"}}},
      // A media name marks the page size, as it does for CUPS.
      {"media=A4", {{"PageSize", "A4"}, {"media", "A4"}}},
      {"PageSize=A5 media=A4", {{"PageSize", "A5"}}},
  };
  for (const Case& c : cases) {
    const std::map<std::string, std::string> got = withDefaults(c.jobOptions, path_.c_str());
    for (const auto& e : c.expected) {
      const auto found = got.find(e.first);
      ASSERT_NE(found, got.end()) << c.jobOptions << ": no " << e.first;
      EXPECT_EQ(found->second, e.second) << c.jobOptions << ": " << e.first;
    }
    // The raster says which resolution CUPS rendered at.
    EXPECT_EQ(got.count("Resolution"), 0u) << c.jobOptions;
  }
}

TEST_F(QueueDefaultsTest, WithoutAReadablePpdTheJobOptionsStayAlone) {
  const std::map<std::string, std::string> jobOnly = {{"CaBrightness", "20"}};
  EXPECT_EQ(withDefaults("CaBrightness=20", nullptr), jobOnly);
  EXPECT_EQ(withDefaults("CaBrightness=20", ""), jobOnly);
  EXPECT_EQ(withDefaults("CaBrightness=20", "/nonexistent/queue.ppd"), jobOnly);
}

}  // namespace
}  // namespace hbr
