#include "foundation/TerminationSignals.h"

#include <pthread.h>
#include <unistd.h>

#include <system_error>
#include <thread>

namespace obrelle {

namespace {

// Written once, before any other thread starts; only read after.
sigset_t gMaskBefore;
bool gMaskChanged = false;

bool ignored(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN;
}

}  // namespace

bool endOnTerminationSignals(void (*beforeExit)()) {
  sigset_t signals;
  sigemptyset(&signals);
  bool any = false;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if (ignored(signal)) continue;
    sigaddset(&signals, signal);
    any = true;
  }
  if (!any) return true;
  sigset_t before;
  if (pthread_sigmask(SIG_BLOCK, &signals, &before) != 0) return false;
  gMaskBefore = before;
  gMaskChanged = true;
  try {
    std::thread([signals, beforeExit] {
      int signal = 0;
      // It fails only for a set it cannot take, which this is not.
      if (sigwait(&signals, &signal) != 0) return;
      beforeExit();
      _exit(128 + signal);
    }).detach();
  } catch (const std::system_error&) {
    gMaskChanged = false;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return false;
  }
  return true;
}

const sigset_t* signalMaskForChildren() { return gMaskChanged ? &gMaskBefore : nullptr; }

}  // namespace obrelle
