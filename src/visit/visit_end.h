// The program's one exit routine, for every visit: the log-off work, the hang-up, the
// caller's data written back to the host's files, the port and the screen restored.
#pragma once

#include <cstdint>

namespace visit {

inline bool event_ran = false;  // the scheduled event was started during log-off
// The log-off work for a PCBoard caller whose visit is ending: the application's,
// registered after init_visit_end; none does nothing.
inline void (*log_off_work)() = nullptr;

// No event run, no log-off work.
void init_visit_end();
// The end of a visit: log-off work and hang-up when the visit ended, the caller's data
// written back, the port and screen restored.
void write_back_visit();
// The caller's data written back to the host's files, the visit going on.
void write_back_caller();
// The port as it was found and the capture file closed: before another visit of the same
// caller on the same line.
void close_visit();
// write_back_visit, then the process ends with exit_code.
[[noreturn]] void shutdown(std::uint16_t exit_code);

}  // namespace visit
