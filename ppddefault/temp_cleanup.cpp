#include "temp_cleanup.h"

#include <csignal>
#include <cstring>

#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kCleanupSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGXFSZ, SIGPIPE};

// Written only while cleanupArmed is 0, read by the handler only while it is 1.
char cleanupPath[kMaxCleanupPathLength + 1];
volatile std::sig_atomic_t cleanupArmed = 0;

extern "C" void removeTempAndDie(int signalNumber) {
  if (cleanupArmed != 0) {
    unlink(cleanupPath);
  }
  // SA_RESETHAND has restored the default action; the signal stays blocked
  // until the handler returns, and then ends the program as it would have.
  raise(signalNumber);
}

}  // namespace

void installTempCleanupHandlers() {
  for (const int signalNumber : kCleanupSignals) {
    struct sigaction current;
    if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
      continue;  // an ignored signal (nohup, a shell trap) stays ignored
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeTempAndDie;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signalNumber, &action, nullptr);
  }
}

bool armTempCleanup(const std::string& path) {
  cleanupArmed = 0;
  if (path.size() > kMaxCleanupPathLength || path.find('\0') != std::string::npos) {
    return false;
  }
  std::memcpy(cleanupPath, path.c_str(), path.size() + 1);
  cleanupArmed = 1;
  return true;
}

void disarmTempCleanup() {
  cleanupArmed = 0;
}
