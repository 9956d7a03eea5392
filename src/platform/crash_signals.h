// A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) ends the program as a run-time error
// does: the terminals are given back, an entry goes to the error log, and the exit code is
// 99. The handler makes only async-signal-safe calls, on texts prepared beforehand.
#pragma once

#include <string_view>

namespace platform {

// The run-time error codes a crash is reported with: 200 for an arithmetic fault, 204 for
// every other (a wild pointer or jump, a failed check that aborted).
constexpr int crash_code_arithmetic = 200;
constexpr int crash_code_other = 204;

// Installs the handlers, on a stack of their own (a crash may be a stack overflow); the
// log is `log_name`, appended to in the current directory.
void catch_crash_signals(std::string_view log_name);
// What the log header says after the date and time ("(node) caller in program version"),
// kept for the handler; called whenever it changes. Also takes the local time zone's
// offset anew, for the date and time the handler writes.
void set_crash_identity(std::string_view text);
// A restore that is safe in a signal handler (a terminal's mode), run before the entry is
// written; the newest first.
void add_crash_restore(void (*restore)());

}  // namespace platform
