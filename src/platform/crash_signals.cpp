#include "platform/crash_signals.h"

#include <array>
#include <csignal>

namespace platform {

namespace {

constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::array<void (*)(), max_crash_cleanups> cleanups{};
volatile std::sig_atomic_t cleanup_count = 0;

void on_crash_signal(int sig) {
    for (int i = 0; i < cleanup_count; ++i) cleanups[static_cast<std::size_t>(i)]();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

}  // namespace

void on_crash(void (*cleanup)()) {
    for (int i = 0; i < cleanup_count; ++i)
        if (cleanups[static_cast<std::size_t>(i)] == cleanup) return;
    if (cleanup_count == max_crash_cleanups) return;
    cleanups[static_cast<std::size_t>(cleanup_count)] = cleanup;
    cleanup_count = cleanup_count + 1;
    if (cleanup_count > 1) return;
    struct sigaction sa {};
    sa.sa_handler = on_crash_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    for (int sig : crash_signals) ::sigaction(sig, &sa, nullptr);
}

}  // namespace platform
