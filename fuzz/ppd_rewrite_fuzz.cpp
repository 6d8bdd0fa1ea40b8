// Fuzz target: ppddefault's rewrite of a queue's PPD.
//
// Input: byte 0 modulo 8 is the number of Option=Value arguments, which are
// the next lines; the rest is the PPD file. Whatever the arguments and the
// file, the run leaves no temporary file, a refused argument leaves the PPD
// exactly as it was, and a successful run keeps the file's line count and
// every line that does not hold "Default".
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "option_pairs.h"
#include "ppd_default_tool.h"

namespace {

constexpr unsigned kMaxArguments = 8;
constexpr const char* kQueue = "fuzz";

// A server root of the process's own, in memory where the system has a
// memory file system (each run syncs the PPD it writes), removed at exit.
std::string madeRoot;

void removeRoot() {
  unlink((madeRoot + "/ppd/" + kQueue + ".ppd").c_str());
  rmdir((madeRoot + "/ppd").c_str());
  rmdir(madeRoot.c_str());
}

const std::string& serverRoot() {
  if (madeRoot.empty()) {
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/ppd-rewrite-fuzz-XXXXXX"
                                                       : "/tmp/ppd-rewrite-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    madeRoot = pattern;
    mkdir((madeRoot + "/ppd").c_str(), 0755);
    std::atexit(removeRoot);
  }
  return madeRoot;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Lines as the rewrite reads them: "\n" ends a line, a final line without it counts.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "ppd rewrite: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const unsigned argumentCount = data[0] % kMaxArguments;
  std::vector<std::string> arguments = {"ppddefault", kQueue};
  size_t at = 0;
  for (unsigned i = 0; i < argumentCount && at <= input.size(); ++i) {
    const size_t end = std::min(input.find('\n', at), input.size());
    // An argument ends at its first NUL, as it would on a command line.
    arguments.push_back(std::string(input.c_str() + at));
    arguments.back().resize(std::min(arguments.back().size(), end - at));
    at = end + 1;
  }
  const std::string original = at < input.size() ? input.substr(at) : std::string();

  const std::string ppdPath = serverRoot() + "/ppd/" + kQueue + ".ppd";
  {
    std::ofstream ppd(ppdPath, std::ios::binary | std::ios::trunc);
    ppd << original;
  }
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  std::ostringstream report;
  runPpdDefault(static_cast<int>(argv.size()), argv.data(), serverRoot(), report);

  const std::string result = readAll(ppdPath);
  const OptionPairs pairs = splitArguments(static_cast<int>(argv.size()), argv.data());
  if (hasControlCharacter(pairs)) {
    check(report.str() == kControlCharacterText, "a refused argument was not reported");
    check(result == original, "a refused argument changed the PPD");
  } else if (report.str() == kSuccessText) {
    const std::vector<std::string> before = linesOf(original);
    const std::vector<std::string> after = linesOf(result);
    check(before.size() == after.size(), "the rewrite changed the number of lines");
    for (size_t i = 0; i < before.size(); ++i) {
      if (before[i].find("Default") == std::string::npos) {
        check(before[i] == after[i], "a line without Default changed");
      }
    }
  }
  size_t entries = 0;
  DIR* folder = opendir((serverRoot() + "/ppd").c_str());
  check(folder != nullptr, "the ppd folder went away");
  while (const dirent* entry = readdir(folder)) {
    if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") ++entries;
  }
  closedir(folder);
  check(entries == 1, "a temporary file stayed beside the PPD");
  return 0;
}
