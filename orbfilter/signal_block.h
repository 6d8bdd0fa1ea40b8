// The signals after which a temporary file holding a user's document or
// settings must not stay behind: SIGTERM (how the scheduler cancels a job),
// SIGINT, SIGHUP, SIGQUIT, and SIGXFSZ (a write beyond the file-size limit,
// as when the spool file outgrows it).
#ifndef ORBFILTER_SIGNAL_BLOCK_H
#define ORBFILTER_SIGNAL_BLOCK_H

#include <signal.h>

inline constexpr int kCleanupSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGXFSZ};

// The clean-up signals as a set.
sigset_t cleanupSignalSet();

// Holds the clean-up signals off while it lives, so that a temporary file is
// never created, recorded or renamed half-way when one arrives. Held only
// around those few local steps, never across I/O that may wait: a signal
// held there would delay the clean-up (and a cancelled job) by as long.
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
