// Test helper (header only): points TMPDIR, where libcups makes its
// temporary files, at a folder for as long as it lives, then restores it.
#ifndef ORBFILTER_SHEETS_TMPDIR_OVERRIDE_H
#define ORBFILTER_SHEETS_TMPDIR_OVERRIDE_H

#include <cstdlib>
#include <string>

class TmpdirOverride {
public:
    explicit TmpdirOverride(const std::string& folder) {
        const char* old = std::getenv("TMPDIR");
        hadOld_ = old != nullptr;
        old_ = hadOld_ ? old : "";
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TmpdirOverride() {
        if (hadOld_) {
            setenv("TMPDIR", old_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    TmpdirOverride(const TmpdirOverride&) = delete;
    TmpdirOverride& operator=(const TmpdirOverride&) = delete;

private:
    bool hadOld_ = false;
    std::string old_;
};

#endif
