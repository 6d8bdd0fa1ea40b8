// Option=Value pairs of the command line, as ppddefault receives them.
#ifndef PPDDEFAULT_OPTION_PAIRS_H
#define PPDDEFAULT_OPTION_PAIRS_H

#include <string>
#include <vector>

// Index of the first pair in argv: argv[0] is the program, argv[1] the queue.
constexpr int kFirstPairArgument = 2;

// Keys and values in argument order; keys[i] belongs to values[i].
struct OptionPairs {
  std::vector<std::string> keys;
  std::vector<std::string> values;
};

// Splits every argument from argv[kFirstPairArgument] on at its first "=":
// the key is the text before it, the value everything after it (which may
// hold further "=" characters). An argument without "=" is both key and value.
OptionPairs splitArguments(int argumentCount, const char* const* arguments);

// True when a key or value holds a control character (below 0x20, or DEL).
// A line break would write more than the one "*Default" line the pair stands
// for, and any other control character makes a PPD line that CUPS refuses to
// load, taking the queue down; such a pair is refused.
bool hasControlCharacter(const OptionPairs& pairs);

#endif
