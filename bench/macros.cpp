// Macro expansion of one line: a line without tokens should cost next to nothing, a
// prompt line with colours and times a handful of table scans.
#include <benchmark/benchmark.h>

#include "caller/caller_state.h"
#include "display/macros.h"
#include "menu/startup.h"
#include "platform/os/process.h"

namespace {

void start_caller() {
    platform::set_command_line({});
    menu::init_modules();
    caller::graphics_on = true;
    caller::pcbsys.logon_minute = 0;
    caller::pcbsys.minutes_left = 45;
}

void expand_line(benchmark::State& state, std::string_view text) {
    start_caller();
    for (auto _ : state) {
        support::pstr<255> line = text;
        display::expand_macros(line);
        benchmark::DoNotOptimize(line);
    }
}

void BM_line_without_tokens(benchmark::State& state) {
    expand_line(state, "  1) Trade Wars 2002 .......... the classic space trading game");
}
BENCHMARK(BM_line_without_tokens);

void BM_prompt_line(benchmark::State& state) {
    expand_line(state, "$YELLOW$($GREEN$@TIMEUSED@ used, $RED$@TIMELEFT@ left$YELLOW$) ");
}
BENCHMARK(BM_prompt_line);

}  // namespace

BENCHMARK_MAIN();
