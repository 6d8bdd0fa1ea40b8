// Runs a fuzz target once on each file named on the command line, or on each
// file inside a named folder: how the seed corpus and every input that ever
// failed stay tests in builds without libFuzzer.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_target.h"

namespace {

bool runFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
    return false;
  }
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(data.data(), data.size());
  return true;
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> files;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && name[0] != '.') files.push_back(folder + "/" + name);
    }
    closedir(dir);
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  size_t count = 0;
  for (int i = 1; i < argc; ++i) {
    struct stat status;
    if (stat(argv[i], &status) != 0) {
      std::fprintf(stderr, "replay: no such file or folder %s\n", argv[i]);
      return 1;
    }
    const std::vector<std::string> files =
        S_ISDIR(status.st_mode) ? filesIn(argv[i]) : std::vector<std::string>{argv[i]};
    for (const std::string& file : files) {
      if (!runFile(file)) return 1;
      ++count;
    }
  }
  std::printf("replay: %zu inputs ran\n", count);
  return 0;
}
