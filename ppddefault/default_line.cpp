/*
 * Decides which command-line key governs a PPD line and builds the replacement "*Default<key>:
 * <value>" line, working on raw text with std::string::find instead of parsing the line.
 */
#include "default_line.h"

#include <cstddef>

namespace {

constexpr const char* kDefaultMarker = "Default";
constexpr const char* kDefaultKeyword = "*Default";
constexpr const char* kKeySeparator = ": ";

}  // namespace

int matchDefaultLine(const std::string& line, const std::vector<std::string>& keys) {
  if (line.find(kDefaultMarker) == std::string::npos) {
    return kNoMatchingKey;
  }
  int result = kNoMatchingKey;
  // Keys come from argv, so their count fits in an int.
  const int count = static_cast<int>(keys.size());
  for (int i = 0; i < count; ++i) {
    // There is no break: each later matching key overwrites result, so keys {PageSize, Page} on
    // "*DefaultPageSize: Letter" give 1.
    if (line.find(keys[static_cast<std::size_t>(i)]) != std::string::npos) {
      result = i;
    }
  }
  return result;
}

std::string buildDefaultLine(const std::vector<std::string>& keys,
                             const std::vector<std::string>& values, int index) {
  const std::size_t at = static_cast<std::size_t>(index);
  std::string line(kDefaultKeyword);
  line += keys.at(at);
  line += kKeySeparator;
  line += values.at(at);
  return line;
}
