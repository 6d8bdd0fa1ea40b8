/*
 * Validates the command line in a fixed order, usage, help, queue name, control characters, before
 * any file is opened, then runs the editor on the queue's PPD and prints either the success word
 * or the editor's first error; every path returns kExitStatus.
 */
#include "ppd_default_tool.h"

#include "option_pairs.h"
#include "ppd_default_editor.h"
#include "ppd_path.h"

namespace {

constexpr int kQueueArgument = 1;

// Queue names never begin with "-" in practice; these two ask for help.
bool isHelpRequest(const std::string& argument) {
  return argument == "--help" || argument == "-h";
}

}  // namespace

int runPpdDefault(int argumentCount, const char* const* arguments,
                  const std::string& serverRoot, std::ostream& out) {
  if (argumentCount <= kQueueArgument || arguments == nullptr ||
      arguments[kQueueArgument] == nullptr) {
    out << kUsageText << std::flush;
    return kExitStatus;
  }
  const std::string queue(arguments[kQueueArgument]);
  // Checked before isValidQueueName, so "--help" never reaches the PPD folder even if a file of
  // that name exists there.
  if (isHelpRequest(queue)) {
    out << kHelpText << std::flush;
    return kExitStatus;
  }
  if (!isValidQueueName(queue)) {
    out << kInvalidQueueText << std::flush;
    return kExitStatus;
  }
  const OptionPairs pairs = splitArguments(argumentCount, arguments);
  if (hasControlCharacter(pairs)) {
    out << kControlCharacterText << std::flush;
    return kExitStatus;
  }

  PpdDefaultEditor editor(makePpdPath(serverRoot, queue));
  rewriteDefaults(editor, pairs);
  if (failed(editor)) {
    out << editor.errorText;
  } else {
    out << kSuccessText;
  }
  out << std::flush;
  return kExitStatus;
}
