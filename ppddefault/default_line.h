// Recognising and writing the "*Default" lines of a PPD file. The file is not
// parsed: a line is treated as plain text, and plain case-sensitive substring
// searches decide which command-line key governs it.
#ifndef PPDDEFAULT_DEFAULT_LINE_H
#define PPDDEFAULT_DEFAULT_LINE_H

#include <string>
#include <vector>

// Result of matchDefaultLine for a line that no key governs.
constexpr int kNoMatchingKey = -1;

// Index of the key that governs the line, or kNoMatchingKey. A line that does
// not contain "Default" is never governed. Otherwise every key that occurs in
// the line makes its index the result, so the last such key wins; the empty
// key occurs in every line.
int matchDefaultLine(const std::string& line, const std::vector<std::string>& keys);

// "*Default" + keys[index] + ": " + values[index]. The index must be valid for
// both arrays (as matchDefaultLine returns it for arrays of equal length).
std::string buildDefaultLine(const std::vector<std::string>& keys,
                             const std::vector<std::string>& values, int index);

#endif
