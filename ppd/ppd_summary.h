// What a PPD file offers as CUPS reads it, written as plain fact lines:
// every option with its group, type, order, default and choices (text and
// code), custom values and their parameters, constraints, paper sizes, fonts
// and the other main keywords. Two PPDs offer the same to CUPS and to the
// filters when their fact lines are the same, whatever the order of their
// lines, their comments or their layout.
#ifndef PPD_PPD_SUMMARY_H
#define PPD_PPD_SUMMARY_H

#include <set>
#include <string>

struct PpdSummary {
    bool ok = false;
    std::string error;           // why the file could not be read, when !ok
    std::set<std::string> facts;  // e.g. "option Duplex choice None code: <</Duplex false>>..."
};

// Reads the PPD file with libcups, as the scheduler does.
PpdSummary readPpdSummary(const std::string& path);

// The facts of one summary that the other lacks.
struct PpdDifference {
    std::set<std::string> onlyInFirst;
    std::set<std::string> onlyInSecond;
};

PpdDifference comparePpdSummaries(const PpdSummary& first, const PpdSummary& second);

#endif
