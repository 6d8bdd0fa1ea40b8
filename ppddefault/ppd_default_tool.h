// One run of ppddefault: queue name and Option=Value pairs in, the queue's PPD
// rewritten and "success" (or the reason it failed) out.
#ifndef PPDDEFAULT_PPD_DEFAULT_TOOL_H
#define PPDDEFAULT_PPD_DEFAULT_TOOL_H

#include <ostream>
#include <string>

// Front ends recognise a successful run by this word on standard output; a
// failed run writes one line saying why instead. The exit status is always
// kExitStatus, failure or not, as the front ends have always had it.
constexpr const char* kSuccessText = "success";
constexpr int kExitStatus = 0;

constexpr const char* kUsageText = "Usage: ppddefault queue [Option=Value ...]\n";
// What "ppddefault --help" (or -h) prints.
constexpr const char* kHelpText =
    "Usage: ppddefault queue [Option=Value ...]\n"
    "Changes the default choices of an installed CUPS queue: every line of its PPD\n"
    "file (/etc/cups/ppd/QUEUE.ppd, or below CUPS_SERVERROOT when that is set) that\n"
    "holds \"Default\" and the name of an Option given here becomes\n"
    "\"*DefaultOption: Value\"; the last matching Option decides. Prints \"success\"\n"
    "when the file was rewritten, else why not. Exit status 0.\n";
constexpr const char* kInvalidQueueText = "ppddefault: invalid queue name\n";
constexpr const char* kControlCharacterText =
    "ppddefault: option names and values must not contain control characters\n";

// Runs the tool on argv (argv[1] the queue, the rest Option=Value pairs) for
// the PPD files below serverRoot, writing its report to out. Nothing is
// touched when the queue name is missing or invalid, when a pair holds a control
// character, or when the PPD cannot be read. "--help" or "-h" in place of the
// queue prints kHelpText and touches nothing either.
int runPpdDefault(int argumentCount, const char* const* arguments,
                  const std::string& serverRoot, std::ostream& out);

#endif
