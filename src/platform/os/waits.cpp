#include "platform/os/waits.h"

#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <vector>

#include "platform/os/clock.h"

namespace platform {

namespace {
std::vector<wait_source> sources;
std::vector<void (*)()> flush_hooks;
std::vector<std::int64_t (*)()> due_hooks;
sigset_t wake_signals;
bool wake_signals_empty = true;  // the set is made on first use

// The earliest of the deadline and what the due hooks ask for.
std::int64_t first_due(std::int64_t deadline_ms) {
    const std::int64_t now = monotonic_ms();
    for (auto due : due_hooks) {
        const std::int64_t in = due();
        if (in >= 0) deadline_ms = std::min(deadline_ms, now + in);
    }
    return deadline_ms;
}
}  // namespace

void add_wait_source(wait_source source) { sources.push_back(source); }
void add_flush_hook(void (*hook)()) { flush_hooks.push_back(hook); }
void remove_flush_hook(void (*hook)()) { std::erase(flush_hooks, hook); }
void add_due_hook(std::int64_t (*due_in_ms)()) { due_hooks.push_back(due_in_ms); }

void wake_on_signal(int sig) {
    if (wake_signals_empty) sigemptyset(&wake_signals);
    wake_signals_empty = false;
    sigaddset(&wake_signals, sig);
}

void wait_for_input(std::int64_t deadline_ms) {
    const std::uint64_t progress = wait_progress;
    for (auto hook : flush_hooks) hook();
    if (wait_progress != progress) deadline_ms = monotonic_ms();
    deadline_ms = first_due(deadline_ms);

    std::vector<pollfd> fds;
    std::vector<const wait_source*> owners;
    for (const wait_source& s : sources) {
        int fd = -1;
        short events = 0;
        s.watch(fd, events);
        if (fd < 0 || events == 0) continue;
        fds.push_back({fd, events, 0});
        owners.push_back(&s);
    }

    if (test_clock_active()) {
        // The virtual clock does not wait: look once, then let the time pass (none when a
        // signal has come).
        if (wait_signalled) deadline_ms = monotonic_ms();
        wait_signalled = 0;
        if (fds.empty() || ::poll(fds.data(), fds.size(), 0) <= 0) {
            sleep_until(deadline_ms);
            return;
        }
    } else {
        // Held back from the last look until ppoll() lets them through, so that one which
        // came in between is seen rather than slept through.
        sigset_t before;
        if (!wake_signals_empty) ::pthread_sigmask(SIG_BLOCK, &wake_signals, &before);
        std::int64_t left = std::max<std::int64_t>(0, deadline_ms - monotonic_ms());
        if (wait_signalled) left = 0;
        const timespec timeout{static_cast<time_t>(left / 1000),
                               static_cast<long>(left % 1000) * 1'000'000L};
        int n;
        if (wake_signals_empty) {
            n = ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
        } else {
            n = ::ppoll(fds.data(), fds.size(), &timeout, &before);
            wait_signalled = 0;  // the caller looks at what the signal meant
            ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        }
        if (n <= 0) return;  // time-out, or a signal that the caller will look at
    }
    for (std::size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents) owners[i]->ready(fds[i].revents);
}

std::int64_t second_boundary_after(std::int32_t seconds) {
    // The seconds that the visit counts by, which a setting of the wall clock does not move.
    const std::int64_t ms_into_second = counted_ms_of_day() % 1000;
    return monotonic_ms() + (1000 - ms_into_second) + 1000 * std::int64_t{seconds - 1};
}

std::int64_t next_second_boundary() { return second_boundary_after(1); }

}  // namespace platform
