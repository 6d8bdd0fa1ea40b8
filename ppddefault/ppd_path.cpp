/*
 * Finds a queue's PPD file: the server root comes from CUPS_SERVERROOT, or the default when it is
 * unset or empty. makePpdPath then joins it with a queue name that isValidQueueName must have
 * accepted first.
 */
#include "ppd_path.h"

#include <cstdlib>

namespace {

constexpr const char* kServerRootVariable = "CUPS_SERVERROOT";
constexpr const char* kPpdFolder = "/ppd/";
constexpr const char* kPpdSuffix = ".ppd";
constexpr const char* kForbiddenQueueCharacters = "/\\?'\"#";
constexpr unsigned char kLastControlOrSpace = 0x20;
constexpr unsigned char kDelete = 0x7f;

}  // namespace

std::string serverRootFromEnvironment() {
  const char* root = std::getenv(kServerRootVariable);
  if (root == nullptr || root[0] == '\0') {
    return kDefaultServerRoot;
  }
  return root;
}

bool isValidQueueName(const std::string& queue) {
  if (queue.empty() || queue.size() > kMaxQueueNameLength) {
    return false;
  }
  for (const char c : queue) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // The cast makes bytes 0x80 and up, as in UTF-8 names, compare as large, so they pass.
    if (byte <= kLastControlOrSpace || byte == kDelete) {
      return false;
    }
  }
  return queue.find_first_of(kForbiddenQueueCharacters) == std::string::npos;
}

std::string makePpdPath(const std::string& serverRoot, const std::string& queue) {
  return serverRoot + kPpdFolder + queue + kPpdSuffix;
}
