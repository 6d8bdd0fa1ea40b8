#include "option_pairs.h"

OptionPairs splitArguments(int argumentCount, const char* const* arguments) {
  OptionPairs pairs;
  for (int i = kFirstPairArgument; i < argumentCount; ++i) {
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

bool containsLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

bool hasLineBreak(const OptionPairs& pairs) {
  for (const std::string& key : pairs.keys) {
    if (containsLineBreak(key)) {
      return true;
    }
  }
  for (const std::string& value : pairs.values) {
    if (containsLineBreak(value)) {
      return true;
    }
  }
  return false;
}
