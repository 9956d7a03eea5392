// A 1 MiB display through output_text in a local visit, rendered onto a console on a pty
// whose other side is drained as a terminal would. The bytes_to_terminal counter shows
// what the batching sent for it.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "ansi_art.h"
#include "caller/caller_state.h"
#include "menu/startup.h"
#include "platform/console/console.h"
#include "term/output.h"

static void BM_output_text_1MiB_on_console(benchmark::State& state) {
    int master = -1, slave = -1;
    char name[256] = {};
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (::openpty(&master, &slave, name, nullptr, &ws) != 0) {
        state.SkipWithError("openpty failed");
        return;
    }
    std::atomic<bool> done{false};
    std::atomic<std::int64_t> drained{0};
    std::thread drain([&] {
        char buf[65536];
        while (!done) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) drained += n;
        }
    });
    ::setenv("LOCALCON", name, 1);
    menu::init_modules();
    caller::local_mode = true;
    platform::console_attach();
    const std::vector<std::string> art = ansi_art_lines(1 << 20);
    std::size_t bytes = 0;
    for (const std::string& line : art) bytes += line.size();
    std::int64_t before = drained;
    for (auto _ : state) {
        for (const std::string& line : art) term::output_text(line);
        platform::console_flush();
    }
    ::usleep(100000);  // the last frame reaches the drain
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["bytes_to_terminal"] = benchmark::Counter(
        static_cast<double>(drained - before) / static_cast<double>(state.iterations()));
    platform::console_end();
    done = true;
    drain.join();
    ::close(master);
    ::close(slave);
}
BENCHMARK(BM_output_text_1MiB_on_console)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
