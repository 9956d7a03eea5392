// Idle cost: waiting must sleep, not spin. Each figure is one second of waiting; the CPU
// column shows what that second cost.
#include <benchmark/benchmark.h>

#include "platform/os/clock.h"
#include "support/delays.h"

static void BM_delay_ms_1000(benchmark::State& state) {
    for (auto _ : state) support::delay_ms(1000);
}
BENCHMARK(BM_delay_ms_1000)->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_give_time_for_one_second(benchmark::State& state) {
    std::int64_t calls = 0;
    for (auto _ : state) {
        std::int64_t end = platform::monotonic_ms() + 1000;
        while (platform::monotonic_ms() < end) {
            support::give_time();
            ++calls;
        }
    }
    state.counters["calls_per_second"] =
        benchmark::Counter(static_cast<double>(calls) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_give_time_for_one_second)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
