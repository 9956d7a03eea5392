/*
 * Turns SIGHUP and SIGTERM into two flags: end_signal, which keeps the signal's number, and
 * wait_signalled, which makes the next wait return without blocking.
 */
#include "platform/os/end_signals.h"

#include "platform/os/waits.h"

namespace platform {

namespace {

constexpr int signals_caught[] = {SIGHUP, SIGTERM};

void note_signal(int sig) {
    end_signal = sig;
    wait_signalled = 1;
}

}  // namespace

void catch_end_signals() {
    end_signal = 0;
    struct sigaction sa {};
    sa.sa_handler = note_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked poll() returns and the wait looks again
    for (int sig : signals_caught) {
        ::sigaction(sig, &sa, nullptr);
        wake_on_signal(sig);
    }
}

int set_end_signal_aside() {
    const int sig = end_signal;
    end_signal = 0;
    return sig;
}

void note_end_signal_again(int sig) {
    // A signal that came in the meantime is kept, and the one put aside is dropped.
    if (sig != 0 && end_signal == 0) end_signal = sig;
}

}  // namespace platform
