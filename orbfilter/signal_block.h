// The signals after which a temporary file holding a user's document or
// settings must not stay behind: SIGTERM (how the scheduler cancels a job),
// SIGINT and SIGHUP.
#ifndef ORBFILTER_SIGNAL_BLOCK_H
#define ORBFILTER_SIGNAL_BLOCK_H

#include <signal.h>

inline constexpr int kCleanupSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The clean-up signals as a set.
sigset_t cleanupSignalSet();

// Holds the clean-up signals off while it lives, so that a temporary file is
// never created, recorded or renamed half-way when one arrives.
class CleanupSignalBlock {
public:
    CleanupSignalBlock();
    ~CleanupSignalBlock();
    CleanupSignalBlock(const CleanupSignalBlock&) = delete;
    CleanupSignalBlock& operator=(const CleanupSignalBlock&) = delete;

private:
    sigset_t saved_;
};

#endif
