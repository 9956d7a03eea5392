// A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT): what must be undone even then (the
// terminal's mode, the console socket's name) is undone by cleanups that the handler
// runs; then, in the program (catch_crash_signals), the crash ends as a run-time error
// does: an entry in the error log and exit code 99. Elsewhere (a test program) it ends by
// the signal's default action. The handler makes only async-signal-safe calls, on texts
// prepared beforehand. (SIGHUP and SIGTERM end the visit instead: end_signals.h.)
#pragma once

#include <string_view>

namespace platform {

constexpr int max_crash_cleanups = 6;

// The run-time error codes a crash is reported with: 200 for an arithmetic fault, 204 for
// every other (a wild pointer or jump, a failed check that aborted).
constexpr int crash_code_arithmetic = 200;
constexpr int crash_code_other = 204;

// A cleanup for a crash; installs the handler on first use. It must be async-signal-safe;
// the same one added twice runs once; the newest runs first.
void on_crash(void (*cleanup)());
// A crash ends through the fatal path: logged in `log_name` (appended to in the current
// directory), exit code 99. The handler runs on a stack of its own, since a crash may be
// a stack overflow.
void catch_crash_signals(std::string_view log_name);
// What the log header says after the date and time ("(node) caller in program version"),
// kept for the handler; called whenever it changes. Also takes the local time zone's
// offset anew, for the date and time the handler writes.
void set_crash_identity(std::string_view text);

}  // namespace platform
