// The key wait at an idle prompt, inside this process: thirty seconds without a key, then
// one from the sysop's console or the caller ends it. CPU is the waiting thread's time over
// the wait; wakeups counts how often the wait returned from the kernel before the key.
// bench_visit measures the same of the real program.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "caller/caller_state.h"
#include "comm/uart_driver.h"
#include "menu/startup.h"
#include "platform/console/console.h"
#include "platform/console/console_server.h"
#include "platform/os/process.h"
#include "platform/os/waits.h"
#include "term/key_input.h"

namespace {

constexpr int window_seconds = 30;

std::int64_t waits = 0;

// Runs before every wait.
void count_wait() { ++waits; }

double cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);  // the waiting thread, not the one that types
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// After the window, a key on `fd`; meanwhile what `drained` receives (the console's frames)
// is read, so that the console never stalls.
std::thread key_after_window(int fd, int drained) {
    return std::thread([fd, drained] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(window_seconds);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{drained, POLLIN, 0};
            if (drained >= 0 && ::poll(&p, 1, 100) > 0) {
                char buf[4096];
                [[maybe_unused]] ssize_t n = ::read(drained, buf, sizeof buf);
            } else if (drained < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        [[maybe_unused]] ssize_t n = ::write(fd, "x", 1);
    });
}

// remote 0: a local visit with its console on a pty, the key typed there; 1: a remote
// caller on a socketpair, through the interrupt-driven driver, who types the key. served
// 1: the console socket served too, with nobody attached.
void BM_get_key_idle(benchmark::State& state) {
    const bool remote = state.range(0) != 0;
    const bool served = state.range(1) != 0;
    int sv[2] = {-1, -1};
    int master = -1, slave = -1;
    char name[256] = {};
    if (remote) {
        ::setenv("LOCALCON", "none", 1);
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
        ::setenv("COMLINK", ("fd:" + std::to_string(sv[0])).c_str(), 1);
    } else {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        ::openpty(&master, &slave, name, nullptr, &ws);
        ::setenv("LOCALCON", name, 1);
    }
    platform::set_command_line({"PORTICO.CFG", "DOOR.SYS", remote ? "-" : "LOCAL"});
    menu::init_modules();
    if (remote) {
        caller::local_mode = false;
        caller::com_port = 1;
        comm::bios_mode = false;
        comm::com_start();
    } else {
        caller::local_mode = true;
        platform::console_attach();
    }
    char run_dir[] = "/tmp/portico-bench-XXXXXX";
    if (served) {
        ::setenv("PORTICO_RUN", ::mkdtemp(run_dir), 1);
        if (!platform::serve_console("0").error.empty()) state.SkipWithError("not served");
    }
    static bool counting = false;  // hooks stay for the process: one count per wait
    if (!counting) platform::add_flush_hook(count_wait);
    counting = true;
    double cpu = 0;
    for (auto _ : state) {
        caller::end_requested = false;
        caller::exit_mode = 'K';  // no time limit to end the wait
        waits = 0;
        std::thread key = remote ? key_after_window(sv[1], -1) : key_after_window(master, master);
        double before = cpu_seconds();
        benchmark::DoNotOptimize(term::get_key());
        cpu += cpu_seconds() - before;
        key.join();
    }
    state.counters["cpu_percent_of_core"] =
        100.0 * cpu / (window_seconds * static_cast<double>(state.iterations()));
    // Every wait but the last ended before the key.
    state.counters["wakeups_per_second"] = static_cast<double>(waits - 1) / window_seconds;
    if (served) {
        platform::stop_serving();
        ::rmdir(run_dir);
    }
    if (remote) {
        comm::init_com();
        ::close(sv[0]);
        ::close(sv[1]);
    } else {
        platform::console_end();
        ::close(master);
        ::close(slave);
    }
}
BENCHMARK(BM_get_key_idle)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->ArgNames({"remote", "served"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
