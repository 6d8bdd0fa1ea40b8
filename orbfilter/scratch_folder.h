// A private folder under /tmp for one test, removed with all it holds when
// the test is done. The filter's own tests use it for spool files, user
// configuration files and jobs.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

// Creates /tmp/<prefix>-XXXXXX; returns its path, or "" when it cannot.
inline std::string makeScratchFolder(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return std::string();
    return pattern;
}

// Removes the folder and everything below it; true when nothing is left.
inline bool removeScratchFolder(const std::string& folder) {
    if (folder.empty()) return true;
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return !error;
}
