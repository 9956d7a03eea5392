#include "platform/os/waits.h"

#include <poll.h>

#include <cerrno>
#include <vector>

#include "platform/os/clock.h"

namespace platform {

namespace {
std::vector<wait_source> sources;
std::vector<void (*)()> flush_hooks;
}  // namespace

void add_wait_source(wait_source source) { sources.push_back(source); }
void add_flush_hook(void (*hook)()) { flush_hooks.push_back(hook); }

void remove_flush_hook(void (*hook)()) { std::erase(flush_hooks, hook); }

void wait_for_input(std::int64_t deadline_ms) {
    const std::uint64_t progress = wait_progress;
    for (auto hook : flush_hooks) hook();
    if (wait_progress != progress) deadline_ms = monotonic_ms();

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

    std::int64_t left = deadline_ms - monotonic_ms();
    if (left < 0) left = 0;
    if (test_clock_active()) {
        // The virtual clock does not wait: look once, then let the time pass.
        if (fds.empty() || ::poll(fds.data(), fds.size(), 0) <= 0) {
            sleep_until(deadline_ms);
            return;
        }
    } else if (fds.empty()) {
        sleep_until(deadline_ms);
        return;
    } else {
        int n = ::poll(fds.data(), fds.size(), static_cast<int>(left));
        if (n <= 0) return;  // time-out, or a signal that the caller will look at
    }
    for (std::size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents) owners[i]->ready(fds[i].revents);
}

std::int64_t next_second_boundary() {
    local_time t = now_local();
    int ms_into_second = t.hundredths * 10;
    return monotonic_ms() + (1000 - ms_into_second);
}

}  // namespace platform
