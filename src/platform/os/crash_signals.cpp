/*
 * Turns a fatal signal into undone terminal state and, once a log name is set, a log entry with a
 * fixed exit code. Ordinary code fills the static buffers, the time zone offset, the image base
 * and the list of cleanups; the handler then only reads them, since it may neither allocate nor
 * lock. Either registering a cleanup or asking for the log installs the handler, whichever comes
 * first, and it is installed once. The handler runs the cleanups before it looks at the log name,
 * so they run in both cases.
 */
#include "platform/os/crash_signals.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>

namespace platform {

namespace {

constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int crash_exit_code = 99;

// Texts and figures the handler reads; written only outside it.
std::array<char, 256> log_path{};
std::array<char, 160> identity{};
long utc_offset_seconds = 0;
std::uintptr_t image_base = 0;
std::array<void (*)(), max_crash_cleanups> cleanups{};
volatile std::sig_atomic_t cleanup_count = 0;
bool handler_installed = false;
alignas(16) std::array<char, 64 * 1024> handler_stack{};

// Cuts the text to size - 1 bytes and always ends it with a NUL, so size must be at least 1.
void copy_text(char* to, std::size_t size, std::string_view from) {
    std::size_t n = from.size() < size - 1 ? from.size() : size - 1;
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    to[n] = '\0';
}

// A text built in a fixed buffer, by hand: nothing here may allocate or lock.
struct line_buffer {
    std::array<char, 512> bytes{};
    std::size_t length = 0;
    void add(const char* s) {
        while (*s && length < bytes.size()) bytes[length++] = *s++;
    }
    // Digits are gathered lowest first and then written out backwards. The do loop gives 0 one
    // digit, and zeros fill up to the width: 7 with width 2 becomes 07.
    void add_digits(long v, int width) {
        char d[20];
        int n = 0;
        do {
            d[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v > 0 && n < 20);
        while (n < width && n < 20) d[n++] = '0';
        while (n > 0 && length < bytes.size()) bytes[length++] = d[--n];
    }
    void add_hex4(unsigned v) {
        const char* hex = "0123456789ABCDEF";
        for (int shift = 12; shift >= 0; shift -= 4)
            if (length < bytes.size()) bytes[length++] = hex[(v >> shift) & 0xF];
    }
};

// MM-DD-YY HH:MM of the local time, from the clock and the offset taken beforehand
// (the civil calendar from a day count, as the standard algorithm gives it).
void add_date_time(line_buffer& out) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    long long t = static_cast<long long>(now.tv_sec) + utc_offset_seconds;
    // Rounds down before 1970 too, so the seconds stay within 0 to 86399: t = -1 gives day -1 and
    // second 86399.
    long long days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    long seconds = static_cast<long>(t - days * 86400);
    // Years are counted from 1 March, which puts the leap day last. Day 0 gives z 719468, era 4,
    // doe 135080, yoe 369, doy 306 and mp 10, hence day 1, month 1 and, with the one added for
    // January and February, year 1970.
    long long z = days + 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    long day = static_cast<long>(doy - (153 * mp + 2) / 5 + 1);
    long month = static_cast<long>(mp < 10 ? mp + 3 : mp - 9);
    long year = static_cast<long>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    out.add_digits(month, 2);
    out.add("-");
    out.add_digits(day, 2);
    out.add("-");
    out.add_digits(year % 100, 2);
    out.add(" ");
    out.add_digits(seconds / 3600, 2);
    out.add(":");
    out.add_digits(seconds / 60 % 60, 2);
}

// The program counter at the moment of the signal, not the memory address that was touched; 0 on
// other processors.
std::uintptr_t fault_address(void* context) {
    auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

void on_crash_signal(int sig, siginfo_t*, void* context) {
    for (int i = cleanup_count; i > 0; --i) cleanups[static_cast<std::size_t>(i - 1)]();
    if (log_path[0] == '\0') {  // no program's fatal path: the signal's own end
        // The signal is blocked while its handler runs, so the one raised here stays pending and
        // takes the default action when the handler returns.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(sig, &dfl, nullptr);
        ::raise(sig);
        return;
    }

    std::uintptr_t address = fault_address(context);
    // Taken relative to where the image was loaded, the figure can be compared between runs even
    // when the load address changes. An address below the base is kept as it is.
    if (address >= image_base) address -= image_base;
    line_buffer entry;
    add_date_time(entry);
    entry.add(" ");
    entry.add(identity.data());
    entry.add("\r\n Runtime error: ");
    entry.add_digits(sig == SIGFPE ? crash_code_arithmetic : crash_code_other, 1);
    entry.add(" PC=");
    // Only the low 32 bits are logged, in two halves: 0x1234ABCD is written as 1234:ABCD.
    entry.add_hex4(static_cast<unsigned>((address >> 16) & 0xFFFF));
    entry.add(":");
    entry.add_hex4(static_cast<unsigned>(address & 0xFFFF));
    entry.add("\r\n");

    int fd = ::open(log_path.data(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
        [[maybe_unused]] ssize_t n = ::write(fd, entry.bytes.data(), entry.length);
        ::close(fd);
    }
    ::_exit(crash_exit_code);
}

// Done outside the handler because localtime_r may lock and read the time zone files, which a
// signal handler must not do.
void take_utc_offset() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local)) utc_offset_seconds = local.tm_gmtoff;
}

void install_handler() {
    handler_installed = true;
    stack_t stack{};
    stack.ss_sp = handler_stack.data();
    stack.ss_size = handler_stack.size();
    ::sigaltstack(&stack, nullptr);
    struct sigaction sa {};
    sa.sa_sigaction = on_crash_signal;
    sigemptyset(&sa.sa_mask);
    // The other crash signals are held off as well, so that one handler run is not interrupted by
    // another.
    for (int sig : crash_signals) sigaddset(&sa.sa_mask, sig);
    // A crash inside the handler takes the signal's own end.
    sa.sa_flags = static_cast<int>(SA_SIGINFO | SA_ONSTACK | SA_RESETHAND);
    for (int sig : crash_signals) ::sigaction(sig, &sa, nullptr);
}

}  // namespace

void on_crash(void (*cleanup)()) {
    for (int i = 0; i < cleanup_count; ++i)
        if (cleanups[static_cast<std::size_t>(i)] == cleanup) return;
    if (cleanup_count == max_crash_cleanups) return;
    // The slot is filled before the count is raised, so a crash between the two steps does not
    // call an empty slot.
    cleanups[static_cast<std::size_t>(cleanup_count)] = cleanup;
    cleanup_count = cleanup_count + 1;
    if (!handler_installed) install_handler();
}

void catch_crash_signals(std::string_view log_name) {
    // A name that is not empty switches the handler to its logging path, even when a cleanup
    // installed it earlier.
    copy_text(log_path.data(), log_path.size(), log_name);
    take_utc_offset();
    Dl_info info{};
    // When the lookup fails the base stays 0 and the log shows the absolute address.
    if (::dladdr(reinterpret_cast<void*>(&on_crash_signal), &info) && info.dli_fbase)
        image_base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    if (!handler_installed) install_handler();
}

void set_crash_identity(std::string_view text) {
    copy_text(identity.data(), identity.size(), text);
    take_utc_offset();
}

}  // namespace platform
