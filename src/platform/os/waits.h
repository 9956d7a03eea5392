// Giving up the processor. A wait blocks in poll() on the sources that have registered
// (the caller's line, the local keyboard) until one of them is ready, a signal that ends
// waits arrives, something registered falls due or a deadline passes; it never spins.
// Before every wait the registered flush hooks run, so that output batched for the line or
// the console goes out before the program blocks.
#pragma once

#include <csignal>
#include <cstdint>

namespace platform {

// A source of input that a wait watches. `watch` tells which descriptor and poll events
// the source wants now (fd -1: nothing; a source with a full buffer stops asking for
// input, so a wait never returns at once on data that nobody takes). `ready` takes what
// poll() reported.
struct wait_source {
    void (*watch)(int& fd, short& events) = nullptr;
    void (*ready)(short revents) = nullptr;
};

// Bumped by whatever moves the caller's bytes. A wait whose flush hooks moved some returns
// without blocking, so that its caller looks again first: the hooks may have done all it
// was waiting for.
inline std::uint64_t wait_progress = 0;

// Set by the handler of a signal that waits must not sleep through; see wake_on_signal.
inline volatile std::sig_atomic_t wait_signalled = 0;

void add_wait_source(wait_source source);
void add_flush_hook(void (*hook)());
// The hook no longer runs (a test takes back what it added).
void remove_flush_hook(void (*hook)());
// Something with a time-out of its own, which no descriptor reports (a terminal that
// stopped reading, a modem's carrier): the milliseconds until it must be looked at, -1
// while nothing is due. A wait wakes then at the latest, and its flush hooks look.
void add_due_hook(std::int64_t (*due_in_ms)());
// The signal's handler sets wait_signalled: from then on a wait cannot miss it, also when
// it comes between the caller's last look and the wait's blocking.
void wake_on_signal(int sig);

// Runs the flush hooks, then blocks until a source is ready, a signal of wake_on_signal
// arrives, a due hook's time comes or monotonic_ms() reaches the deadline. Ready sources
// are served before it returns.
void wait_for_input(std::int64_t deadline_ms);

// The deadline of a slice given up with nothing particular to wait for: the next boundary
// of the second as the visit counts it (counted_ms_of_day), so that once-a-second work
// stays on time.
std::int64_t next_second_boundary();
// The boundary `seconds` counted seconds ahead (1: the next one).
std::int64_t second_boundary_after(std::int32_t seconds);

}  // namespace platform
