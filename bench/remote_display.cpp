// A 1 MiB ANSI display to a remote caller over a socketpair and over a pty, through
// output_text and the UART driver, against cat of the same bytes through the same kind of
// line in the same run. The caller's side is drained by a thread; a run ends when the
// caller has every byte.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <termios.h>
#include <cstdio>
#include <functional>
#include <vector>

#include "ansi_art.h"
#include "caller/caller_state.h"
#include "comm/uart_driver.h"
#include "menu/startup.h"
#include "platform/clock.h"
#include "platform/waits.h"
#include "term/output.h"

namespace {

struct line_pair {
    int program = -1, caller = -1;
};

line_pair open_line(bool pty) {
    line_pair l;
    if (pty) {
        ::openpty(&l.caller, &l.program, nullptr, nullptr, nullptr);
    } else {
        int sv[2];
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
        l.program = sv[0];
        l.caller = sv[1];
    }
    return l;
}

// CPU seconds of this process and of the children it waited for: the program's side, the
// caller's reader thread, and cat when cat does the sending.
double cpu_seconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        ::getrusage(who, &u);
        total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                 static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

void report_cpu(benchmark::State& state, double seconds) {
    state.counters["cpu_ms_per_run"] =
        1000.0 * seconds / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}

// Reads until `bytes` arrived.
void drain(int fd, std::size_t bytes, std::atomic<bool>& done) {
    char buf[65536];
    std::size_t got = 0;
    while (got < bytes) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    done = true;
}

const std::vector<std::string>& art() {
    static const std::vector<std::string> lines = ansi_art_lines(1 << 20);
    return lines;
}

std::size_t art_bytes() {
    std::size_t n = 0;
    for (const std::string& l : art()) n += l.size();
    return n;
}

// The program with a remote caller on the line, through the interrupt-driven driver.
line_pair start_remote_caller(bool pty) {
    line_pair line = open_line(pty);
    ::setenv("COMLINK", ("fd:" + std::to_string(line.program)).c_str(), 1);
    ::setenv("LOCALCON", "none", 1);
    menu::init_modules();
    caller::local_mode = false;
    caller::com_port = 1;
    comm::bios_mode = false;
    comm::com_start();
    return line;
}

// The display, line by line as output_text gets it, until the caller has every byte.
void show_art(const line_pair& line) {
    std::atomic<bool> done{false};
    std::thread reader(drain, line.caller, art_bytes(), std::ref(done));
    for (const std::string& l : art()) {
        term::output_text(l);
        comm::com_throttle();  // as new_line paces a display
    }
    comm::com_drain();
    while (!done) platform::wait_for_input(platform::monotonic_ms() + 10);
    reader.join();
}

void BM_display_to_remote_caller(benchmark::State& state) {
    line_pair line = start_remote_caller(state.range(0) != 0);
    double cpu_before = cpu_seconds();
    for (auto _ : state) show_art(line);
    report_cpu(state, cpu_seconds() - cpu_before);
    state.SetBytesProcessed(static_cast<std::int64_t>(art_bytes()) * state.iterations());
    comm::init_com();
    ::close(line.program);
    ::close(line.caller);
}

// A hundred displays over a pty, timed one by one: none may stall, so the slowest is
// reported against the median.
void BM_display_runs_over_pty_spread(benchmark::State& state) {
    line_pair line = start_remote_caller(true);
    std::vector<double> runs;
    for (auto _ : state) {
        for (int run = 0; run < 100; ++run) {
            std::int64_t start = platform::monotonic_ms();
            show_art(line);
            runs.push_back(static_cast<double>(platform::monotonic_ms() - start));
        }
    }
    std::sort(runs.begin(), runs.end());
    state.counters["median_ms"] = runs[runs.size() / 2];
    state.counters["slowest_ms"] = runs.back();
    state.counters["slowest_over_median"] = runs.back() / runs[runs.size() / 2];
    comm::init_com();
    ::close(line.program);
    ::close(line.caller);
}

void BM_cat_to_remote_caller(benchmark::State& state) {
    const bool pty = state.range(0);
    line_pair line = open_line(pty);
    std::string file = "/tmp/portico-bench-art.ans";
    {
        std::ofstream out(file, std::ios::binary);
        for (const std::string& l : art()) out << l;
    }
    if (pty) {  // the pty as cat's terminal would be: raw, so the bytes pass as they are
        termios t{};
        ::tcgetattr(line.program, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(line.program, TCSANOW, &t);
    }
    const std::size_t bytes = art_bytes();
    double cpu_before = cpu_seconds();
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread reader(drain, line.caller, bytes, std::ref(done));
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(line.program, STDOUT_FILENO);
            ::execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::waitpid(pid, nullptr, 0);
        reader.join();
    }
    report_cpu(state, cpu_seconds() - cpu_before);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    ::close(line.program);
    ::close(line.caller);
    std::remove(file.c_str());
}

}  // namespace

// 0: socketpair, 1: pty.
BENCHMARK(BM_display_to_remote_caller)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_cat_to_remote_caller)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_display_runs_over_pty_spread)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
