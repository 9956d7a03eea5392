// What must be undone even when the program crashes (the terminal's mode, the console
// socket's name): cleanups run by the crash signals' handler, which then ends the program
// by the signal's default action. (SIGHUP and SIGTERM end the visit instead: end_signals.h.)
#pragma once

namespace platform {

constexpr int max_crash_cleanups = 4;

// Installs the handler on first use. The cleanup must be async-signal-safe; the same one
// added twice runs once.
void on_crash(void (*cleanup)());

}  // namespace platform
