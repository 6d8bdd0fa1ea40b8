#include "queue_defaults.h"

#include <cups/ppd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace hbr {

// libcups marks its PPD interface deprecated; these are the calls a raster
// driver uses to read a queue's defaults, so the warning is silenced here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
int addQueueDefaults(const char* ppdPath, int optionCount, cups_option_t** options) {
  if (ppdPath == nullptr || ppdPath[0] == '\0') return optionCount;
  ppd_file_t* ppd = ppdOpenFile(ppdPath);
  if (ppd == nullptr) return optionCount;
  ppdMarkDefaults(ppd);
  cupsMarkOptions(ppd, optionCount, *options);

  // Gathered first: adding options may move the list that is being read.
  std::vector<std::pair<std::string, std::string>> defaults;
  for (ppd_option_t* option = ppdFirstOption(ppd); option != nullptr; option = ppdNextOption(ppd)) {
    if (std::strcmp(option->keyword, kHeaderDecidedOption) == 0) continue;
    if (cupsGetOption(option->keyword, optionCount, *options) != nullptr) continue;
    const ppd_choice_t* marked = ppdFindMarkedChoice(ppd, option->keyword);
    if (marked != nullptr) defaults.emplace_back(option->keyword, marked->choice);
  }
  ppdClose(ppd);
  for (const auto& choice : defaults) {
    optionCount = cupsAddOption(choice.first.c_str(), choice.second.c_str(), optionCount, options);
  }
  return optionCount;
}
#pragma GCC diagnostic pop

}  // namespace hbr
