// The key wait at an idle prompt: ten seconds without a key. CPU is the process's own
// time over the wait; wakeups counts how often the wait returned from the kernel.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "caller/caller_state.h"
#include "comm/uart_driver.h"
#include "menu/startup.h"
#include "platform/console/console_server.h"
#include "platform/os/clock.h"
#include "platform/os/process.h"
#include "platform/os/waits.h"
#include "support/dates.h"
#include "term/key_input.h"

namespace {

std::int64_t wait_end = 0;
std::int64_t wakeups = 0;

// Runs before every wait: counts it, and ends the visit once the time is up.
void count_and_stop() {
    ++wakeups;
    if (platform::monotonic_ms() >= wait_end) caller::end_requested = true;
}

double cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// remote 0: a local visit; 1: a remote caller on a socketpair, through the interrupt-driven
// driver, whose line the wait watches as well. served 1: the console socket served too,
// with nobody attached.
void BM_get_key_idle_10s(benchmark::State& state) {
    const bool remote = state.range(0) != 0;
    const bool served = state.range(1) != 0;
    int sv[2] = {-1, -1};
    ::setenv("LOCALCON", "none", 1);
    if (remote) {
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
        ::setenv("COMLINK", ("fd:" + std::to_string(sv[0])).c_str(), 1);
    }
    platform::set_command_line({"PORTICO.CFG", "DOOR.SYS", remote ? "-" : "LOCAL"});
    menu::init_modules();
    if (remote) {
        caller::local_mode = false;
        caller::com_port = 1;
        comm::bios_mode = false;
        comm::com_start();
    }
    char run_dir[] = "/tmp/portico-bench-XXXXXX";
    if (served) {
        ::setenv("PORTICO_RUN", ::mkdtemp(run_dir), 1);
        if (!platform::serve_console("0").error.empty()) state.SkipWithError("not served");
    }
    static bool counting = false;  // hooks stay for the process: one count per wait
    if (!counting) platform::add_flush_hook(count_and_stop);
    counting = true;
    double cpu = 0;
    for (auto _ : state) {
        caller::end_requested = false;
        caller::exit_mode = 'K';  // no time limit to end the wait
        wakeups = 0;
        wait_end = platform::monotonic_ms() + 10000;
        double before = cpu_seconds();
        benchmark::DoNotOptimize(term::get_key());
        cpu += cpu_seconds() - before;
    }
    state.counters["cpu_percent_of_core"] =
        100.0 * cpu / (10.0 * static_cast<double>(state.iterations()));
    state.counters["wakeups_per_second"] = static_cast<double>(wakeups) / 10.0;
    if (served) {
        platform::stop_serving();
        ::rmdir(run_dir);
    }
    if (remote) {
        comm::init_com();
        ::close(sv[0]);
        ::close(sv[1]);
    }
}
BENCHMARK(BM_get_key_idle_10s)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->ArgNames({"remote", "served"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
