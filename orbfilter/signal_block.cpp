/*
 * Builds the clean-up signal set and blocks it for one scope; the destructor restores the exact
 * previous mask rather than unblocking.
 */
#include "signal_block.h"

sigset_t cleanupSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : kCleanupSignals) {
        sigaddset(&set, signalNumber);
    }
    return set;
}

CleanupSignalBlock::CleanupSignalBlock() {
    sigset_t set = cleanupSignalSet();
    sigprocmask(SIG_BLOCK, &set, &saved_);
}

CleanupSignalBlock::~CleanupSignalBlock() {
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
}
