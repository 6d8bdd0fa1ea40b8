// Helpers shared by the ppddefault tests: a private server root with a ppd
// folder, the tests' own small PPD file, and whole-file reads and writes.
#ifndef PPDDEFAULT_PPD_TEST_SUPPORT_H
#define PPDDEFAULT_PPD_TEST_SUPPORT_H

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ppdtest {

// The PPD file the tests edit copies of.
constexpr const char* kTestPpdPath = VELMORA_SOURCE_DIR "/tests/ppddefault/office.ppd";

inline bool readFile(const std::string& path, std::string& contents) {
  std::ifstream in(path, std::ios::in | std::ios::binary);
  if (!in.is_open()) {
    return false;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  contents = buffer.str();
  return !in.bad();
}

inline std::string readFileOrEmpty(const std::string& path) {
  std::string contents;
  readFile(path, contents);
  return contents;
}

inline bool writeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
  out << contents;
  out.close();
  return !out.fail();
}

inline std::string testPpd() {
  std::string contents;
  readFile(kTestPpdPath, contents);
  return contents;
}

// Replaces the one occurrence of `from`; leaves the text alone (and the test
// then fails on the comparison) when there is not exactly one.
inline std::string replaceOnce(const std::string& text, const std::string& from,
                               const std::string& to) {
  const std::string::size_type at = text.find(from);
  if (at == std::string::npos || text.find(from, at + 1) != std::string::npos) {
    return text;
  }
  return text.substr(0, at) + to + text.substr(at + from.size());
}

inline std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    return names;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// A server root of its own below /tmp with an empty ppd folder; removed with
// everything in it when the test ends.
class ServerRoot {
 public:
  ServerRoot() {
    char pattern[] = "/tmp/ppddefault-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made != nullptr) {
      root_ = made;
      mkdir((root_ + "/ppd").c_str(), 0755);
    }
  }
  ~ServerRoot() {
    if (!root_.empty()) {
      const std::string command = "rm -rf '" + root_ + "'";
      if (std::system(command.c_str()) != 0) {
        // Nothing more to do: a leftover folder below /tmp harms nothing.
      }
    }
  }
  ServerRoot(const ServerRoot&) = delete;
  ServerRoot& operator=(const ServerRoot&) = delete;

  bool ok() const { return !root_.empty(); }
  const std::string& path() const { return root_; }
  std::string ppdFolder() const { return root_ + "/ppd"; }
  std::string ppdPath(const std::string& queue) const { return root_ + "/ppd/" + queue + ".ppd"; }

 private:
  std::string root_;
};

}  // namespace ppdtest

#endif
