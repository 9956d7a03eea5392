// The local screen's ANSI interpreter on a 1 MiB ANSI art display, without a console.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "ansi_art.h"
#include "term/local_screen.h"

static void BM_ansi_flush_1MiB(benchmark::State& state) {
    ::setenv("LOCALCON", "none", 1);
    term::screen_init();
    const std::vector<std::string> art = ansi_art_lines(1 << 20);
    std::size_t bytes = 0;
    for (const std::string& line : art) bytes += line.size();
    for (auto _ : state)
        for (const std::string& line : art) term::ansi_flush(line);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_ansi_flush_1MiB)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
