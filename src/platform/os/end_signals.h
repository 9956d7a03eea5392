// SIGHUP and SIGTERM: the host's word that the caller is gone or that the program is to
// end. Either ends the visit as a lost carrier does, so the caller's data is still
// written back; the handler only notes the signal.
#pragma once

#include <csignal>

namespace platform {

inline volatile std::sig_atomic_t end_signal = 0;  // the signal received, 0 for none

// Installs the handler, no signal noted yet; a wait that a signal interrupts returns at
// once.
void catch_end_signals();
inline bool end_signalled() { return end_signal != 0; }
// A signal noted before, put aside (0 for none) and noted again: for a start-up that must
// read the caller before it notices the end, so that what it read is written back.
int set_end_signal_aside();
void note_end_signal_again(int sig);

}  // namespace platform
