// A door's terminal relayed to a remote caller on a socketpair, through the pty the
// program gives the door, its relay loop and the caller's line, with the sysop's screen
// fed as well. Latency: one byte the door writes (cat of a FIFO that the benchmark feeds)
// until the caller has it. Throughput: a door that writes 1 MiB of ANSI art (cat of the
// file) against cat of the same file straight onto the same kind of line, and against cat
// on a bare pty whose master a plain loop copies onto the line (what the terminal itself
// costs), in the same run, each iteration a program started anew.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ansi_art.h"
#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "caller_lines.h"
#include "comm/uart_driver.h"
#include "menu/startup.h"
#include "platform/line/serial_line.h"
#include "platform/os/clock.h"
#include "platform/os/waits.h"
#include "support/dates.h"
#include "term/door_relay.h"

namespace {

using steady = std::chrono::steady_clock;

// The art, a door that writes it and a door that writes what comes through a FIFO, in a
// directory of their own for the whole run.
struct door_files {
    std::string dir, art, art_door, fifo, echo_door;
    std::size_t bytes = 0;    // of the art
    std::size_t relayed = 0;  // what the caller receives of it: the terminal's CR before LF
    door_files() {
        dir = (std::filesystem::temp_directory_path() / "portico-relay-XXXXXX").string();
        if (!::mkdtemp(dir.data())) return;
        art = dir + "/ART.ANS";
        std::ofstream out(art, std::ios::binary);
        for (const std::string& l : ansi_art_lines(1 << 20)) {
            out << l;
            bytes += l.size();
            relayed += l.size() + static_cast<std::size_t>(std::count(l.begin(), l.end(), '\n'));
        }
        art_door = script("art.sh", "exec cat " + art);
        fifo = dir + "/BYTES";
        ::mkfifo(fifo.c_str(), 0600);
        echo_door = script("echo.sh", "exec cat " + fifo);
    }
    std::string script(const std::string& name, const std::string& body) const {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }
    ~door_files() {
        if (!art.empty()) std::filesystem::remove_all(dir);
    }
};

const door_files& files() {
    static const door_files f;
    return f;
}

// The program with a remote caller on a socketpair, the sysop's screen showing the visit.
line_pair start_remote_caller() {
    files();  // made before anything is timed
    int sv[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    ::setenv("COMLINK", ("fd:" + std::to_string(sv[0])).c_str(), 1);
    ::setenv("LOCALCON", "none", 1);
    ::setenv("PORTICO_CHARSET", "cp437", 1);
    menu::init_modules();
    caller::local_mode = false;
    caller::com_port = 1;
    caller::keyboard_timeout = 0;
    caller::pcbsys.display_flag = {'-', '1'};
    caller::pcbsys.logon_minute = support::minutes_now();
    caller::pcbsys.time_allowed = 600;
    comm::bios_mode = false;
    comm::com_start();
    return {sv[0], sv[1]};
}

void stop(line_pair& line) {
    comm::init_com();
    ::close(line.program);
    ::close(line.caller);
}

void report_rate(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

void BM_door_output_to_remote_caller(benchmark::State& state) {
    line_pair line = start_remote_caller();
    for (auto _ : state) {
        bool complete = false;
        std::thread reader([&] { complete = drain(line.caller, files().relayed); });
        term::relay_door(files().art_door, "art", {}, term::door_charset::cp437);
        reader.join();
        if (!complete) {
            state.SkipWithError("the caller did not receive the whole output");
            break;
        }
    }
    report_rate(state, files().bytes);
    stop(line);
}

void BM_cat_to_remote_caller(benchmark::State& state) {
    int sv[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    for (auto _ : state) {
        bool complete = false;
        std::thread reader([&] { complete = drain(sv[1], files().bytes); });
        ::waitpid(start_cat_onto(sv[0], files().art), nullptr, 0);
        reader.join();
        if (!complete) {
            state.SkipWithError("the caller did not receive the whole file");
            break;
        }
    }
    report_rate(state, files().bytes);
    ::close(sv[0]);
    ::close(sv[1]);
}

// The floor the terminal sets: cat on a pty with a terminal's default modes, its master
// read by a bare loop that writes each read onto the line, as a relay with nothing else to
// do would.
void BM_cat_through_bare_pty(benchmark::State& state) {
    int sv[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    for (auto _ : state) {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master);
        ::unlockpt(master);
        const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        bool complete = false;
        std::thread reader([&] { complete = drain(sv[1], files().relayed); });
        const pid_t pid = start_cat_onto(slave, files().art);
        ::close(slave);
        char buf[term::door_read_size];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) {
            for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
                const ssize_t put = ::write(sv[0], buf + at, static_cast<std::size_t>(n) - at);
                if (put > 0) at += static_cast<std::size_t>(put);
            }
        }
        ::waitpid(pid, nullptr, 0);
        reader.join();
        ::close(master);
        if (!complete) {
            state.SkipWithError("the caller did not receive the whole file");
            break;
        }
    }
    report_rate(state, files().bytes);
    ::close(sv[0]);
    ::close(sv[1]);
}

// One byte at a time through a door that writes each as it comes: from the benchmark's
// write into the FIFO until the caller has it. The relay runs in a thread of its own, as
// the program's one flow would; it ends when the FIFO closes.
void BM_door_byte_latency(benchmark::State& state) {
    line_pair line = start_remote_caller();
    std::thread relay(
        [] { term::relay_door(files().echo_door, "echo", {}, term::door_charset::cp437); });
    const int fifo = ::open(files().fifo.c_str(), O_WRONLY);
    std::vector<double> took;
    for (auto _ : state) {
        const auto start = steady::now();
        [[maybe_unused]] ssize_t n = ::write(fifo, "x", 1);
        char b = 0;
        pollfd p{line.caller, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0 || ::read(line.caller, &b, 1) != 1) {
            state.SkipWithError("the byte did not arrive");
            break;
        }
        const std::chrono::duration<double, std::micro> us = steady::now() - start;
        state.SetIterationTime(us.count() / 1e6);
        took.push_back(us.count());
    }
    ::close(fifo);
    relay.join();
    if (!took.empty()) {
        std::sort(took.begin(), took.end());
        state.counters["median_us"] = took[took.size() / 2];
        state.counters["p99_us"] = took[took.size() * 99 / 100];
        state.counters["slowest_us"] = took.back();
    }
    stop(line);
}

}  // namespace

BENCHMARK(BM_door_output_to_remote_caller)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_cat_to_remote_caller)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_cat_through_bare_pty)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_door_byte_latency)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(2000);

BENCHMARK_MAIN();
