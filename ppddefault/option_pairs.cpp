/*
 * Splits each command-line argument after the queue into a key and a value kept at the same index,
 * and checks every key and value byte by byte for control characters; hasControlCharacter is
 * applied to what splitArguments returns, before any file is touched.
 */
#include "option_pairs.h"

OptionPairs splitArguments(int argumentCount, const char* const* arguments) {
  OptionPairs pairs;
  for (int i = kFirstPairArgument; i < argumentCount; ++i) {
    // A null entry ends the scan early, so a count larger than the array's real length stops at
    // the first null entry.
    if (arguments[i] == nullptr) {
      break;
    }
    const std::string argument(arguments[i]);
    const std::string::size_type equals = argument.find('=');
    if (equals == std::string::npos) {
      pairs.keys.push_back(argument);
      pairs.values.push_back(argument);
    } else {
      pairs.keys.push_back(argument.substr(0, equals));
      pairs.values.push_back(argument.substr(equals + 1));
    }
  }
  return pairs;
}

namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

bool containsControlCharacter(const std::string& text) {
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < kFirstPrintable || byte == kDelete) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool hasControlCharacter(const OptionPairs& pairs) {
  for (const std::string& key : pairs.keys) {
    if (containsControlCharacter(key)) {
      return true;
    }
  }
  for (const std::string& value : pairs.values) {
    if (containsControlCharacter(value)) {
      return true;
    }
  }
  return false;
}
