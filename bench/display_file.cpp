// A 1 MiB ANSI display file shown non-stop to a local caller: the byte reader, colour
// codes, macros and the output path, with the local screen's copy (interpreted onto the
// in-memory screen; no terminal is attached) on or off.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "caller/caller_state.h"
#include "display/display_file.h"
#include "menu/startup.h"
#include "platform/os/process.h"
#include "support/dates.h"
#include "term/output.h"

namespace {

constexpr std::size_t file_bytes = 1 << 20;

// Menu-screen lines: colour sequences on every line, an "@X" code on every fourth and a
// macro token on every eighth, CR LF line ends.
std::string ansi_screen(int& lines) {
    std::string text;
    lines = 0;
    while (text.size() < file_bytes) {
        std::string line = "\x1b[1;33m" + std::to_string(lines % 100) +
                           ") \x1b[0;36mTrade Wars .............. \x1b[1;37mthe classic space game";
        if (lines % 4 == 0) line += " @X1Fnew@X07";
        if (lines % 8 == 0) line += " for $FIRST$";
        text += line + "\r\n";
        ++lines;
    }
    return text;
}

void start_local_caller(bool local_screen) {
    ::setenv("LOCALCON", "none", 1);
    platform::set_command_line({});
    menu::init_modules();
    caller::graphics_on = true;
    caller::first_name = "JOE";
    caller::pcbsys.display_flag =
        local_screen ? caller::flag_field{'-', '1'} : caller::flag_field{' ', '0'};
    caller::pcbsys.logon_minute = support::minutes_now();
    caller::pcbsys.time_allowed = 600;
}

void BM_ansi_display_non_stop(benchmark::State& state) {
    std::string dir = (std::filesystem::temp_directory_path() / "portico-bench-XXXXXX").string();
    if (!::mkdtemp(dir.data())) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string path = dir + "/MENU.ANS";
    int lines = 0;
    const std::string text = ansi_screen(lines);
    std::ofstream(path, std::ios::binary) << text;
    start_local_caller(state.range(0) != 0);
    for (auto _ : state) {
        term::line_count = -30000;
        display::show_display_file(path);
        if (term::line_count != -30000 + lines) {
            state.SkipWithError("the display did not reach the end of the file");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ansi_display_non_stop)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("local_screen")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
