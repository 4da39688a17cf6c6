// The signals that ask a program to end (SIGINT, SIGTERM, SIGHUP), taken by one thread of its
// own. A program of several threads cannot clean up in a signal handler, where hardly anything
// may be called, and the kernel hands a signal to any thread that does not block it; so every
// thread blocks them and one waits for them as ordinary code.
#pragma once

#include <signal.h>

namespace obrelle {

// Blocks those of the signals that are not ignored (a run under nohup goes on ignoring SIGHUP)
// in this thread and in every thread started from it from here on, and starts the one thread
// that waits for them: on one, it runs beforeExit and ends the process with the status
// 128 + the signal's number. To be called once, in main, before any other thread starts.
// False, with nothing changed, when the thread cannot be started.
bool endOnTerminationSignals(void (*beforeExit)());

// The signal mask a child process starts with: the process's own from before
// endOnTerminationSignals, so the signals end a child as they did; null when it was not called.
const sigset_t* signalMaskForChildren();

}  // namespace obrelle
