// The in-process loop: a 1 MiB ANSI display file shown non-stop to a remote caller over a
// socketpair, a pty and TCP loopback, through the display file reader, the output path
// (with the sysop's local screen) and the interrupt-driven UART driver, warm, inside this
// one process, against cat of the same file through the same kind of line in the same run
// (its exec counted); bench_visit measures what a caller gets of the real program. The
// caller's side is drained by a thread; a run ends when the caller has every byte.
// cpu_ms_per_MiB counts the sender's own CPU (the program's thread, or cat),
// with_reader_ms_per_MiB the caller's reading as well. BM_display_fast_and_byte_paths shows
// both kinds of file with the fast paths on, and byte by byte as the reference.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ansi_art.h"
#include "caller/caller_state.h"
#include "caller_lines.h"
#include "comm/uart_driver.h"
#include "display/display_file.h"
#include "menu/startup.h"
#include "platform/line/charset_codec.h"
#include "platform/line/serial_line.h"
#include "platform/os/clock.h"
#include "platform/os/waits.h"
#include "support/dates.h"
#include "term/ansi_screen.h"
#include "term/output.h"

namespace {

double seconds(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of the calling thread, and of the children waited for (cat).
double thread_cpu() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return seconds(u);
}
double children_cpu() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return seconds(u);
}

// What the caller's side (the reader threads) spent, kept apart from the sender's own.
double reader_cpu = 0;

// drain, its CPU counted as the caller's side.
bool drain_counted(int fd, std::size_t bytes) {
    const double cpu_before = thread_cpu();
    const bool complete = drain(fd, bytes);
    reader_cpu += thread_cpu() - cpu_before;  // read by the main thread after the join
    return complete;
}

// A file of the kind (ansi_file_lines) as a display file, in a directory of its own for the
// whole run.
struct art_file {
    std::string dir, path;
    std::size_t bytes = 0;
    explicit art_file(int kind) {
        dir = (std::filesystem::temp_directory_path() / "portico-bench-XXXXXX").string();
        if (!::mkdtemp(dir.data())) return;
        path = dir + "/ART.ANS";
        std::ofstream out(path, std::ios::binary);
        for (const std::string& l : ansi_file_lines(kind, 1 << 20)) {
            out << l;
            bytes += l.size();
        }
    }
    ~art_file() {
        if (!path.empty()) std::filesystem::remove_all(dir);
    }
};

const art_file& art(int kind = 0) {
    static const art_file long_lines(0), within_80(1);
    return kind == 0 ? long_lines : within_80;
}

// The sender's own CPU (the program's thread, or cat) per MiB, and with the caller's
// reading added, which is the same kind of work for both.
void report(benchmark::State& state, double sender_cpu, std::size_t bytes) {
    const double mib = std::max(
        static_cast<double>(bytes) * static_cast<double>(state.iterations()) / (1 << 20), 1e-9);
    state.counters["cpu_ms_per_MiB"] = 1000.0 * sender_cpu / mib;
    state.counters["with_reader_ms_per_MiB"] = 1000.0 * (sender_cpu + reader_cpu) / mib;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

// What the caller receives of one display: the default colour of a caller with graphics
// first, then the file with each line end as CR LF (the file's own line ends are CR LF
// already), as its terminal is sent it: each CP437 glyph as UTF-8 for a UTF-8 caller, the
// colours of a reset named. Worked out once, before anything is timed.
std::size_t received_bytes(bool utf8, int kind = 0) {
    std::ifstream in(art(kind).path, std::ios::binary);
    const std::string text = "\x1b[0m" + std::string(std::istreambuf_iterator<char>(in), {});
    std::string out;
    platform::init_charset_codec();
    (utf8 ? platform::append_utf8 : platform::append_for_cp437)(out, text);
    platform::init_charset_codec();
    return out.size();
}
std::size_t display_bytes() {
    static const std::size_t bytes = received_bytes(false);
    return bytes;
}
std::size_t utf8_display_bytes() {
    static const std::size_t bytes = received_bytes(true);
    return bytes;
}

// The program with a remote caller with graphics on the line, through the interrupt-driven
// driver; the sysop's screen shows the visit (an in-memory screen: no terminal).
line_pair start_remote_caller(int kind, const char* charset = "cp437", bool through_bios = false) {
    art();  // made, and what the caller receives of it worked out, before anything is timed
    display_bytes();
    utf8_display_bytes();
    line_pair line = open_line(kind);
    ::setenv("COMLINK", ("fd:" + std::to_string(line.program)).c_str(), 1);
    ::setenv("LOCALCON", "none", 1);
    ::setenv("PORTICO_CHARSET", charset, 1);
    menu::init_modules();
    caller::local_mode = false;
    caller::com_port = 1;
    caller::graphics_on = true;
    caller::pcbsys.display_flag = {'-', '1'};
    caller::pcbsys.logon_minute = support::minutes_now();
    caller::pcbsys.time_allowed = 600;
    comm::bios_mode = through_bios;
    comm::com_start();
    return line;
}

// The display non-stop, until the caller has every byte.
bool show_art(const line_pair& line, std::size_t bytes = display_bytes(), int kind = 0) {
    bool complete = false;
    std::thread reader([&] { complete = drain_counted(line.caller, bytes); });
    term::line_count = -30000;
    display::show_display_file(art(kind).path);
    comm::com_drain();
    // What the line still batches goes out at the program's next wait, as at the prompt
    // that follows a display (a wait that would sleep on once it is out, which is no cost
    // of the display's).
    while (true) {
        int fd = -1;
        short events = 0;
        platform::line_watch_output(fd, events);
        if (fd < 0) break;
        platform::wait_for_input(platform::monotonic_ms());
    }
    reader.join();
    return complete;
}

// The display shown over the line once an iteration, `received` bytes reaching the caller
// each time; the CPU of both ends reported per MiB of `reported` bytes, then the line closed.
void measure_displays(benchmark::State& state, line_pair line, std::size_t received,
                      std::size_t reported, int kind = 0) {
    reader_cpu = 0;
    const double cpu_before = thread_cpu();
    for (auto _ : state) {
        if (!show_art(line, received, kind)) {
            state.SkipWithError("the caller did not receive the whole display");
            break;
        }
    }
    report(state, thread_cpu() - cpu_before, reported);
    comm::init_com();
    close_line(line);
}

void BM_display_to_remote_caller(benchmark::State& state) {
    measure_displays(state, start_remote_caller(static_cast<int>(state.range(0))), display_bytes(),
                     display_bytes());
}

// The same display through the BIOS serial services, polled, over a socketpair.
void BM_display_to_remote_caller_through_bios(benchmark::State& state) {
    measure_displays(state, start_remote_caller(socketpair_line, "cp437", true), display_bytes(),
                     display_bytes());
}

// The same display to a caller on a UTF-8 terminal, against one on a CP437 terminal in the
// same run (socketpair): what the translation costs.
void BM_display_to_remote_caller_charset(benchmark::State& state) {
    const bool utf8 = state.range(0) != 0;
    const std::size_t bytes = utf8 ? utf8_display_bytes() : display_bytes();
    // Reported against the display's own size, so that both sets compare.
    measure_displays(state, start_remote_caller(socketpair_line, utf8 ? "utf8" : "cp437"), bytes,
                     art().bytes);
    state.counters["bytes_received"] = static_cast<double>(bytes);
}

// Each kind of file over a socketpair with the fast paths on (the reader's runs, the
// local screen's runs and whole sequences, the ring moved in runs), and with all of them
// off: byte by byte, the reference they are measured against. The caller gets the same
// bytes either way.
void BM_display_fast_and_byte_paths(benchmark::State& state) {
    const bool fast = state.range(0) != 0;
    const int kind = static_cast<int>(state.range(1));
    static const std::size_t long_bytes = received_bytes(false, 0),
                             within_80_bytes = received_bytes(false, 1);
    const std::size_t bytes = kind == 0 ? long_bytes : within_80_bytes;
    line_pair line = start_remote_caller(socketpair_line);
    display::read_in_runs = fast;
    term::screen_in_runs = fast;
    comm::bulk_transfer = fast;
    measure_displays(state, line, bytes, art(kind).bytes, kind);
    display::read_in_runs = term::screen_in_runs = true;
}

// A hundred displays over a pty, timed one by one: none may stall, so the slowest is
// reported against the median.
void BM_display_runs_over_pty_spread(benchmark::State& state) {
    line_pair line = start_remote_caller(pty_line);
    std::vector<double> runs;
    for (auto _ : state) {
        for (int run = 0; run < 100; ++run) {
            const auto start = std::chrono::steady_clock::now();
            if (!show_art(line)) {
                state.SkipWithError("the caller did not receive the whole display");
                break;
            }
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            runs.push_back(took.count());
        }
    }
    if (!runs.empty()) {
        std::sort(runs.begin(), runs.end());
        const double median = runs[runs.size() / 2];
        state.counters["median_ms"] = median;
        state.counters["slowest_ms"] = runs.back();
        state.counters["slowest_over_median"] = runs.back() / std::max(median, 1.0);
    }
    comm::init_com();
    close_line(line);
}

void BM_cat_to_remote_caller(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    line_pair line = open_line(kind);
    if (kind == pty_line) make_raw(line.program);
    const std::size_t bytes = art().bytes;
    reader_cpu = 0;
    const double cpu_before = children_cpu();
    for (auto _ : state) {
        bool complete = false;
        std::thread reader([&] { complete = drain_counted(line.caller, bytes); });
        ::waitpid(start_cat_onto(line.program, art().path), nullptr, 0);
        reader.join();
        if (!complete) {
            state.SkipWithError("the caller did not receive the whole file");
            break;
        }
    }
    report(state, children_cpu() - cpu_before, bytes);
    close_line(line);
}

}  // namespace

// 0: socketpair, 1: pty, 2: TCP loopback.
BENCHMARK(BM_display_to_remote_caller)
    ->ArgName("line")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_cat_to_remote_caller)
    ->ArgName("line")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_display_to_remote_caller_through_bios)->Unit(benchmark::kMillisecond)->UseRealTime();
// 0: CP437, 1: UTF-8.
BENCHMARK(BM_display_to_remote_caller_charset)
    ->ArgName("utf8")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// fast: 1 the fast paths, 0 byte by byte; file: 0 long coloured lines, 1 art within 80
// columns.
BENCHMARK(BM_display_fast_and_byte_paths)
    ->ArgNames({"fast", "file"})
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_display_runs_over_pty_spread)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
