// The web console's own threads (a page's relay, a grid's list of nodes): each waits on
// descriptors of its own and on its wake-up, which stop_thread gives before it waits for the
// thread to end. Their time is the steady clock's (the visits' clock is one thread's).
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

namespace platform {

struct woken_thread {
    int wake_fd = -1;  // readable once the thread is to end
    std::thread thread;
};

void start_thread(woken_thread& t, std::function<void()> run);
// Wakes the thread and waits for it to end.
void stop_thread(woken_thread& t);
std::int64_t steady_ms();

}  // namespace platform
