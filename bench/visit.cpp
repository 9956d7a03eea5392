// What a caller gets of the real program, beside cat through the same kind of line in the
// same run. The program is started as a Linux host starts it (a process of its own in a
// session of its own, the board its current directory, DOOR32.SYS naming the line, no
// console of the sysop's unless one is named) and a caller reads over a socketpair, a pty
// or TCP. cat is started the same way, as `cat FILE -`: it copies the file to the line,
// then waits on the line for input, as a door waits for its caller.
//
// The figures: the start (exec to the first byte, to the prompt; the caller's Q, for cat
// the end of its input, to the exit); a 1 MiB ANSI display, of long coloured lines that
// wrap on the screen and of art within 80 columns, timed from the first byte the caller
// gets after its key (the echo and the display come together) to the prompt, cat from its
// first byte to its last, both without their exec, and on a socketpair beside a cat whose
// line keeps as little in the kernel as Portico's; peak resident memory of a
// visit with that display and a door, for the program as built and for the same program
// linked with shared libraries, with their maps (smaps_rollup); the wake-ups, CPU and
// memory of 64 idle nodes; and 32 of them showing the display at once beside 32 cats.
// CPU is the scheduler's own count (/proc/PID/schedstat); cat's is taken from a cat that
// copies the file 16 times, net of its start (the CPU of a cat that copied an empty file).
// At the end every figure is printed in one table with cat's beside it and their ratio:
// the README's performance table.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "ansi_art.h"
#include "caller_lines.h"

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;
using time_point = clock_type::time_point;

constexpr std::string_view prompt = "Enter the Door to open";
constexpr int start_rounds = 5;
constexpr int display_rounds = 100;
constexpr int idle_nodes = 64;
constexpr int displaying_nodes = 32;
constexpr int idle_seconds = 30;
constexpr int patience_ms = 30000;  // for any one thing the caller waits for

double ms_between(time_point a, time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double largest(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

double sum(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return s;
}

// ---- The table printed at the end.

struct table_row {
    std::string figure, portico, cat, ratio;
};

std::vector<table_row>& table() {
    static std::vector<table_row> rows;
    return rows;
}

std::string fixed(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

std::string ratio(double portico, double cat, int decimals = 2) {
    return cat > 0 ? fixed(portico / cat, decimals) : "-";
}

void add_row(std::string figure, std::string portico, std::string cat, std::string ratios) {
    table().push_back({std::move(figure), std::move(portico), std::move(cat), std::move(ratios)});
}

void print_table() {
    if (table().empty()) return;
    std::printf("\n| Figure | Portico | cat | Portico / cat |\n|---|---|---|---|\n");
    for (const table_row& r : table())
        std::printf("| %s | %s | %s | %s |\n", r.figure.c_str(), r.portico.c_str(), r.cat.c_str(),
                    r.ratio.c_str());
}

// ---- The board: the menu's files, a 1 MiB ANSI menu, a door that returns at once, a
// drop file per node, and the directory of the console sockets.

void write_file(const std::string& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct bench_board {
    std::string dir, run_dir, menu_path, empty_path;
    mutable std::size_t menu_bytes = 0;

    bench_board() {
        dir = (std::filesystem::temp_directory_path() / "portico-visit-XXXXXX").string();
        if (!::mkdtemp(dir.data())) return;
        write_file(dir + "/PORTICO.CFG",
                   "INTERRUPT\r\nTITLE\r\nMENU\r\nCLOSING\r\nDOOR\r\nDOORS.LST\r\n");
        write_file(dir + "/TITLE", "Welcome to the benchmark board\r\n");
        write_file(dir + "/CLOSING", "Goodbye\r\n");
        write_file(dir + "/DOORS.LST", "DOORS\\QUICK.SH\r\n");
        std::filesystem::create_directory(dir + "/DOORS");
        write_file(dir + "/DOORS/QUICK.SH",
                   "#!/bin/sh\nprintf 'A door that returns at once\\r\\n'\n");
        ::chmod((dir + "/DOORS/QUICK.SH").c_str(), 0755);
        menu_path = dir + "/MENU";
        use_menu(0);
        empty_path = dir + "/EMPTY";
        write_file(empty_path, "");
        run_dir = dir + "/run";
        ::mkdir(run_dir.c_str(), 0700);
    }
    ~bench_board() {
        if (!menu_path.empty()) std::filesystem::remove_all(dir);
    }

    // The menu as a 1 MiB file of the given kind (ansi_file_lines): the long coloured lines
    // unless a benchmark asks for the other.
    void use_menu(int kind) const {
        std::string menu;
        for (const std::string& l : ansi_file_lines(kind, 1 << 20)) menu += l;
        write_file(menu_path, menu);
        menu_bytes = menu.size();
    }

    // DOOR32.SYS of node n's caller on descriptor `handle` (0: standard input and output),
    // without telnet: level 50, 600 minutes, ANSI.
    std::string drop_file(int node, int handle) const {
        const std::string node_dir = dir + "/node" + std::to_string(node);
        std::filesystem::create_directories(node_dir);
        const std::string lines[] = {"1",
                                     std::to_string(handle),
                                     "57600",
                                     "Bench Host",
                                     "1",
                                     "BENCH CALLER",
                                     "BENCH",
                                     "50",
                                     "600",
                                     "1",
                                     std::to_string(node)};
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        write_file(node_dir + "/DOOR32.SYS", text);
        return node_dir + "/DOOR32.SYS";
    }
};

const bench_board& board() {
    static const bench_board b;
    return b;
}

// ---- Processes, started as a host starts a door.

struct process {
    pid_t pid = -1;
    time_point started;
};

// The environment with the console and the console sockets set, and no line named: the
// drop file names it.
std::vector<std::string> door_environment(const std::string& console) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view v = *e;
        if (!v.starts_with("LOCALCON=") && !v.starts_with("PORTICO_RUN=") &&
            !v.starts_with("COMLINK=") && !v.starts_with("PORTICO_CHARSET="))
            env.emplace_back(v);
    }
    env.push_back("LOCALCON=" + console);
    env.push_back("PORTICO_RUN=" + board().run_dir);
    return env;
}

// argv[0] run in the board's directory, in a session of its own, with the line as standard
// input and output (on_stdio) or as descriptor 3, standard error and what is not the line
// on /dev/null, nothing else open.
process start_process(const std::vector<std::string>& argv, int line_fd, bool on_stdio,
                      const std::string& console = "none") {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::vector<std::string> env_text = door_environment(console);
    std::vector<char*> env;
    for (const std::string& e : env_text) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    const std::string program =
        argv[0].find('/') == std::string::npos ? "/bin/" + argv[0] : argv[0];

    process p;
    p.started = clock_type::now();
    p.pid = ::fork();
    if (p.pid == 0) {
        ::setsid();
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDERR_FILENO);
        ::dup2(on_stdio ? line_fd : null, STDIN_FILENO);
        ::dup2(on_stdio ? line_fd : null, STDOUT_FILENO);
        if (!on_stdio) ::dup2(line_fd, 3);
        ::close_range(on_stdio ? 3 : 4, ~0U, 0);
        if (::chdir(board().dir.c_str()) != 0) ::_exit(126);
        ::execve(program.c_str(), args.data(), env.data());
        ::_exit(127);
    }
    return p;
}

// The program on a line of this kind, as a Linux host starts it for node n.
process start_visit(const std::string& program, const line_pair& line, int kind, int node,
                    const std::string& console = "none") {
    const bool on_stdio = kind == pty_line;
    const std::string drop = board().drop_file(node, on_stdio ? 0 : 3);
    return start_process({program, "--run-doors", "PORTICO.CFG", drop}, line.program, on_stdio,
                         console);
}

// `cat FILE... -`: the file `copies` times, then whatever the line brings.
process start_cat(const std::string& file, const line_pair& line, int copies = 1) {
    std::vector<std::string> argv{"cat"};
    for (int i = 0; i < copies; ++i) argv.push_back(file);
    argv.push_back("-");
    return start_process(argv, line.program, true);
}

std::string proc_text(pid_t pid, const char* what) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + what);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// CPU milliseconds the process has had, from the scheduler (a zombie keeps the figure).
double cpu_ms(pid_t pid) {
    return static_cast<double>(std::strtoull(proc_text(pid, "schedstat").c_str(), nullptr, 10)) /
           1e6;
}

// A "Name: value" field of /proc/PID/status or smaps_rollup (memory in KiB).
double proc_field(pid_t pid, const char* file, std::string_view name) {
    const std::string text = proc_text(pid, file);
    const std::string key = "\n" + std::string(name) + ":";
    std::size_t at = ("\n" + text).find(key);
    if (at == std::string::npos) return 0;
    return std::strtod(text.c_str() + at + key.size() - 1, nullptr);
}

// How often the process has given up the processor and been woken.
double switches(pid_t pid) {
    return proc_field(pid, "status", "voluntary_ctxt_switches") +
           proc_field(pid, "status", "nonvoluntary_ctxt_switches");
}

time_point wait_exit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return clock_type::now();
}

// ---- The caller's end: what arrives, looked through for a text as it comes.

struct caller_end {
    int fd = -1;
    std::string window;     // the last bytes, so that a text split across reads is found
    std::size_t bytes = 0;  // received since restart()
    std::optional<time_point> first, done;  // the first byte, and what was waited for

    explicit caller_end(int f) : fd(f) {}
    void restart() {
        window.clear();
        bytes = 0;
        first.reset();
        done.reset();
    }
    // One read of what is there; false when the line closed.
    bool read_once(std::string_view text, std::size_t want) {
        char buf[65536];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        const time_point now = clock_type::now();
        if (!first) first = now;
        bytes += static_cast<std::size_t>(n);
        window.append(buf, static_cast<std::size_t>(n));
        if (!done && ((!text.empty() && window.find(text) != std::string::npos) ||
                      (want > 0 && bytes >= want)))
            done = now;
        if (window.size() > prompt.size()) window.erase(0, window.size() - prompt.size());
        return true;
    }
};

// Reads until the text (or `want` bytes) arrived; false when the line closed or went quiet.
bool read_until(caller_end& c, std::string_view text, std::size_t want = 0) {
    while (!c.done) {
        pollfd p{c.fd, POLLIN, 0};
        if (::poll(&p, 1, patience_ms) <= 0 || !c.read_once(text, want)) return false;
    }
    return true;
}

// Reads every one until each has what it waits for; false when one never gets it. Other
// descriptors (consoles) are read and forgotten meanwhile.
bool read_all_until(std::vector<caller_end*> ends, std::string_view text, std::size_t want,
                    const std::vector<int>& also_drain = {}) {
    const time_point give_up = clock_type::now() + std::chrono::milliseconds(patience_ms);
    while (true) {
        std::vector<pollfd> fds;
        std::vector<caller_end*> waiting;
        for (caller_end* c : ends)
            if (!c->done) {
                fds.push_back({c->fd, POLLIN, 0});
                waiting.push_back(c);
            }
        if (waiting.empty()) return true;
        for (int fd : also_drain) fds.push_back({fd, POLLIN, 0});
        if (clock_type::now() > give_up || ::poll(fds.data(), fds.size(), 1000) < 0) return false;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            if (i < waiting.size()) {
                if (!waiting[i]->read_once(text, want)) return false;
            } else {
                char buf[65536];
                [[maybe_unused]] ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            }
        }
    }
}

// The program started for node 1 on the line, once its caller has had the prompt; pid -1
// (and the benchmark's error) when the prompt never came.
process visit_at_prompt(const std::string& program, const line_pair& line, int kind, caller_end& c,
                        benchmark::State& state) {
    process p = start_visit(program, line, kind, 1);
    if (!read_until(c, prompt)) {
        state.SkipWithError("the caller never saw the prompt");
        ::kill(p.pid, SIGKILL);
        wait_exit(p.pid);
        p.pid = -1;
    }
    return p;
}

// A line for cat: a pty is raw, as cat's terminal would be for the bytes to pass as they are.
// Bounded, a socketpair keeps as little in the kernel as Portico's line does (the send
// buffer it sets), to tell what that bound alone allows.
line_pair open_cat_line(int kind, bool bounded = false) {
    line_pair line = open_line(kind);
    if (kind == pty_line) make_raw(line.program);
    if (bounded) {
        constexpr int portico_send_buffer = 4160;
        ::setsockopt(line.program, SOL_SOCKET, SO_SNDBUF, &portico_send_buffer,
                     sizeof portico_send_buffer);
    }
    return line;
}

void send(int fd, std::string_view text) {
    [[maybe_unused]] ssize_t n = ::write(fd, text.data(), text.size());
}

// cat's CPU is taken from a cat that copies the file this many times and net of its start,
// which would otherwise weigh as much as one copy.
constexpr int cat_copies = 16;

// The median CPU of a cat that copied an empty file and waits on its line: what every cat
// spends on starting, taken off its figures.
double cat_start_cpu_ms() {
    static const double cpu = [] {
        std::vector<double> runs;
        for (int i = 0; i < 5; ++i) {
            line_pair line = open_line(socketpair_line);
            process cat = start_cat(board().empty_path, line);
            ::usleep(50'000);
            runs.push_back(cpu_ms(cat.pid));
            close_line(line);
            wait_exit(cat.pid);
        }
        return median(runs);
    }();
    return cpu;
}

double mib() { return static_cast<double>(board().menu_bytes) / (1 << 20); }
double mb_per_s(std::size_t bytes, double ms) {
    return ms > 0 ? static_cast<double>(bytes) / 1e3 / ms : 0;
}

// ---- The start: exec to the first byte and to the prompt, the caller's Q to the exit.

void BM_start_and_quit(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    std::vector<double> first_byte, to_prompt, to_exit, cat_first_byte, cat_exit;
    for (auto _ : state) {
        for (int round = 0; round < start_rounds; ++round) {
            line_pair line = open_line(kind);
            caller_end c(line.caller);
            process p = visit_at_prompt(PORTICO_PROGRAM, line, kind, c, state);
            if (p.pid < 0) return;
            first_byte.push_back(ms_between(p.started, *c.first));
            to_prompt.push_back(ms_between(p.started, *c.done));
            const time_point q = clock_type::now();
            send(line.caller, "Q\r");
            to_exit.push_back(ms_between(q, wait_exit(p.pid)));
            close_line(line);

            line = open_cat_line(kind);
            caller_end cc(line.caller);
            process cat = start_cat(board().menu_path, line);
            read_until(cc, {}, board().menu_bytes);
            cat_first_byte.push_back(ms_between(cat.started, *cc.first));
            const time_point end = clock_type::now();
            if (kind == pty_line)
                close_line(line);  // a terminal that hangs up
            else
                ::shutdown(line.caller, SHUT_WR);
            cat_exit.push_back(ms_between(end, wait_exit(cat.pid)));
            close_line(line);
        }
    }
    // The title screen is held 900 ms, and a title display as long again: the prompt once
    // more on the board without its title display file.
    const std::string title = board().dir + "/TITLE";
    std::vector<double> untitled_prompt;
    ::rename(title.c_str(), (title + ".OFF").c_str());
    for (int round = 0; round < start_rounds; ++round) {
        line_pair line = open_line(kind);
        caller_end c(line.caller);
        process p = visit_at_prompt(PORTICO_PROGRAM, line, kind, c, state);
        if (p.pid >= 0) {
            untitled_prompt.push_back(ms_between(p.started, *c.done));
            send(line.caller, "Q\r");
            wait_exit(p.pid);
        }
        close_line(line);
    }
    ::rename((title + ".OFF").c_str(), title.c_str());
    state.counters["first_byte_ms"] = median(first_byte);
    state.counters["prompt_ms"] = median(to_prompt);
    state.counters["untitled_prompt_ms"] = median(untitled_prompt);
    state.counters["exit_after_Q_ms"] = median(to_exit);
    add_row(std::string("Start on a ") + line_name(kind) +
                ", ms: exec to the first byte / to the prompt (a board with a title display "
                "file, one without) / the caller's Q (cat: the end of its input) to the exit",
            fixed(median(first_byte), 1) + " / " + fixed(median(to_prompt), 0) + ", " +
                fixed(median(untitled_prompt), 0) + " / " + fixed(median(to_exit), 1),
            fixed(median(cat_first_byte), 1) + " / - / " + fixed(median(cat_exit), 1),
            ratio(median(first_byte), median(cat_first_byte), 1) + " / - / " +
                ratio(median(to_exit), median(cat_exit), 1));
}

// ---- The display: rounds of the 1 MiB menu in one visit, each beside a cat.

// cat's copy of the menu on a fresh line of the kind: the first copy's ms, and the CPU per
// copy; false when the caller never got it all.
bool time_cat(int kind, bool bounded, double& ms, double& cpu) {
    const std::size_t bytes = board().menu_bytes;
    line_pair line = open_cat_line(kind, bounded);
    caller_end c(line.caller);
    process cat = start_cat(board().menu_path, line, cat_copies);
    const bool whole = read_until(c, {}, bytes);
    if (whole) ms = ms_between(*c.first, *c.done);
    c.done.reset();
    const bool all = whole && read_until(c, {}, bytes * cat_copies);
    if (all) cpu = (cpu_ms(cat.pid) - cat_start_cpu_ms()) / cat_copies;
    close_line(line);
    wait_exit(cat.pid);
    return all;
}

void BM_display(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const int file = static_cast<int>(state.range(1));
    board().use_menu(file);
    const std::size_t bytes = board().menu_bytes;
    const double file_mib = static_cast<double>(bytes) / (1 << 20);
    // cat on a socketpair bounded as Portico's line is: what the bound alone allows.
    const bool bounded_cat = kind == socketpair_line;
    std::vector<double> ms, cpu, cat_ms, cat_cpu, bounded_ms, bounded_cpu;
    for (auto _ : state) {
        line_pair line = open_line(kind);
        caller_end c(line.caller);
        process p = visit_at_prompt(PORTICO_PROGRAM, line, kind, c, state);
        if (p.pid < 0) return;
        for (int round = 0; round < display_rounds; ++round) {
            // A word without a door number shows the menu again.
            const double cpu_before = cpu_ms(p.pid);
            c.restart();
            send(line.caller, "X\r");
            if (!read_until(c, prompt)) {
                state.SkipWithError("the caller never saw the prompt again");
                return;
            }
            ms.push_back(ms_between(*c.first, *c.done));
            cpu.push_back(cpu_ms(p.pid) - cpu_before);

            // Its first copy timed, all copies for the CPU.
            double m = 0, u = 0;
            if (!time_cat(kind, false, m, u)) {
                state.SkipWithError("the caller never got cat's whole file");
                return;
            }
            cat_ms.push_back(m);
            cat_cpu.push_back(u);
            if (bounded_cat) {
                if (!time_cat(kind, true, m, u)) {
                    state.SkipWithError("the caller never got the bounded cat's whole file");
                    return;
                }
                bounded_ms.push_back(m);
                bounded_cpu.push_back(u);
            }
        }
        send(line.caller, "Q\r");
        wait_exit(p.pid);
        close_line(line);
    }
    board().use_menu(0);  // the other benchmarks show the long lines
    const double p_rate = mb_per_s(bytes, median(ms)), c_rate = mb_per_s(bytes, median(cat_ms));
    state.counters["MB_per_s"] = p_rate;
    state.counters["cpu_ms_per_MiB"] = median(cpu) / file_mib;
    state.counters["cat_MB_per_s"] = c_rate;
    state.counters["cat_cpu_ms_per_MiB"] = median(cat_cpu) / file_mib;
    const std::string on =
        std::string("1 MiB ANSI display (") + ansi_file_name(file) + ") on a " + line_name(kind);
    add_row(on + ", MB/s (median of " + std::to_string(display_rounds) + ")", fixed(p_rate, 1),
            fixed(c_rate, 1), ratio(p_rate, c_rate));
    add_row(on + ", CPU ms per MiB", fixed(median(cpu) / file_mib, 2),
            fixed(median(cat_cpu) / file_mib, 2), ratio(median(cpu), median(cat_cpu), 1));
    add_row(on + ", slowest of " + std::to_string(display_rounds) + " / median",
            fixed(largest(ms) / median(ms), 2), fixed(largest(cat_ms) / median(cat_ms), 2), "-");
    if (bounded_cat) {
        const double b_rate = mb_per_s(bytes, median(bounded_ms));
        add_row(
            "The same, cat's line keeping as little in the kernel as Portico's (a send "
            "buffer of 4160 bytes): MB/s, CPU ms per MiB",
            fixed(p_rate, 1) + ", " + fixed(median(cpu) / file_mib, 2),
            fixed(b_rate, 1) + ", " + fixed(median(bounded_cpu) / file_mib, 2),
            ratio(p_rate, b_rate) + ", " + ratio(median(cpu), median(bounded_cpu), 1));
    }
}

// ---- Memory: a visit with the display and a door, at its end.

struct memory_figures {
    double peak = 0, rss = 0, pss = 0, shared_clean = 0, private_clean = 0, private_dirty = 0,
           anonymous = 0;
};

memory_figures memory_of(pid_t pid) {
    return {proc_field(pid, "status", "VmHWM"),
            proc_field(pid, "smaps_rollup", "Rss"),
            proc_field(pid, "smaps_rollup", "Pss"),
            proc_field(pid, "smaps_rollup", "Shared_Clean"),
            proc_field(pid, "smaps_rollup", "Private_Clean"),
            proc_field(pid, "smaps_rollup", "Private_Dirty"),
            proc_field(pid, "smaps_rollup", "Anonymous")};
}

std::string map_text(const memory_figures& m) {
    return fixed(m.rss, 0) + " / " + fixed(m.pss, 0) + " / " + fixed(m.shared_clean, 0) + " / " +
           fixed(m.private_clean, 0) + " / " + fixed(m.private_dirty, 0) + " / " +
           fixed(m.anonymous, 0);
}

// The program's figures once the caller has had the menu, a door and the menu again.
std::optional<memory_figures> visit_memory(const std::string& program, benchmark::State& state) {
    line_pair line = open_line(socketpair_line);
    caller_end c(line.caller);
    process p = visit_at_prompt(program, line, socketpair_line, c, state);
    std::optional<memory_figures> m;
    if (p.pid > 0) {
        c.restart();
        send(line.caller, "1\r");
        if (read_until(c, prompt)) m = memory_of(p.pid);
        if (m)
            send(line.caller, "Q\r");
        else
            ::kill(p.pid, SIGKILL);
        wait_exit(p.pid);
    }
    close_line(line);
    return m;
}

void BM_memory(benchmark::State& state) {
    std::optional<memory_figures> built, shared;
    memory_figures cat;
    for (auto _ : state) {
        built = visit_memory(PORTICO_PROGRAM, state);
        shared = visit_memory(PORTICO_SHARED_PROGRAM, state);
        line_pair line = open_line(socketpair_line);
        caller_end cc(line.caller);
        process p = start_cat(board().menu_path, line);
        read_until(cc, {}, board().menu_bytes);
        cat = memory_of(p.pid);
        close_line(line);
        wait_exit(p.pid);
    }
    if (!built || !shared) {
        state.SkipWithError("a visit did not reach its last prompt");
        return;
    }
    state.counters["peak_KiB"] = built->peak;
    state.counters["shared_libraries_peak_KiB"] = shared->peak;
    state.counters["cat_peak_KiB"] = cat.peak;
    add_row(
        "Peak resident memory of a visit with the display and a door, KiB: static "
        "program",
        fixed(built->peak, 0), fixed(cat.peak, 0), ratio(built->peak, cat.peak));
    add_row("The same, the program linked with shared libraries", fixed(shared->peak, 0),
            fixed(cat.peak, 0), ratio(shared->peak, cat.peak));
    add_row(
        "Its map at the end, KiB (smaps_rollup Rss / Pss / Shared_Clean / Private_Clean "
        "/ Private_Dirty / Anonymous): static program",
        map_text(*built), map_text(cat), ratio(built->rss, cat.rss));
    add_row("The same, the program linked with shared libraries", map_text(*shared), map_text(cat),
            ratio(shared->rss, cat.rss));
}

// ---- Idle: nodes at their prompts, their sockets served; cats waiting on their lines
// beside them, over the same window.

struct node {
    line_pair line;
    int console_master = -1, console_slave = -1;  // the sysop's console, when it has one
    process p;
    caller_end caller{-1};
};

struct totals {
    double cpu = 0, switches = 0, rss = 0, pss = 0;
};

totals totals_of(const std::vector<pid_t>& pids) {
    totals t;
    for (pid_t pid : pids) {
        t.cpu += cpu_ms(pid);
        t.switches += switches(pid);
        t.rss += proc_field(pid, "status", "VmRSS");
        t.pss += proc_field(pid, "smaps_rollup", "Pss");
    }
    return t;
}

// Sleeps for the window while reading whatever the consoles and callers get.
void idle_for(int seconds, const std::vector<int>& fds) {
    const time_point end = clock_type::now() + std::chrono::seconds(seconds);
    while (clock_type::now() < end) {
        std::vector<pollfd> p;
        for (int fd : fds) p.push_back({fd, POLLIN, 0});
        const int left = static_cast<int>(ms_between(clock_type::now(), end)) + 1;
        if (::poll(p.data(), p.size(), left) <= 0) continue;
        for (const pollfd& f : p)
            if (f.revents & POLLIN) {
                char buf[65536];
                [[maybe_unused]] ssize_t n = ::read(f.fd, buf, sizeof buf);
            }
    }
}

void end_nodes(std::vector<node>& nodes) {
    for (node& n : nodes) {
        send(n.line.caller, "Q\r");
        wait_exit(n.p.pid);
        close_line(n.line);
        if (n.console_master >= 0) ::close(n.console_master);
        if (n.console_slave >= 0) ::close(n.console_slave);
    }
    nodes.clear();
}

// Nodes 1..count on socketpairs, each at its prompt; with_console: each with a sysop's
// console on a pty. Empty when one never got there.
std::vector<node> start_nodes(int count, bool with_console) {
    std::vector<node> nodes(static_cast<std::size_t>(count));
    std::vector<caller_end*> ends;
    std::vector<int> consoles;
    for (int i = 0; i < count; ++i) {
        node& n = nodes[static_cast<std::size_t>(i)];
        n.line = open_line(socketpair_line);
        std::string console = "none";
        if (with_console) {
            ::openpty(&n.console_master, &n.console_slave, nullptr, nullptr, nullptr);
            char name[64];
            ::ptsname_r(n.console_master, name, sizeof name);
            console = name;
            consoles.push_back(n.console_master);
        }
        n.p = start_visit(PORTICO_PROGRAM, n.line, socketpair_line, i + 1, console);
        n.caller = caller_end(n.line.caller);
        ends.push_back(&n.caller);
    }
    if (!read_all_until(ends, prompt, 0, consoles)) end_nodes(nodes);
    return nodes;
}

std::vector<pid_t> pids_of(const std::vector<node>& nodes) {
    std::vector<pid_t> pids;
    for (const node& n : nodes) pids.push_back(n.p.pid);
    return pids;
}

// What reads the callers' and the consoles' ends while nothing should come.
std::vector<int> ends_of(const std::vector<node>& nodes) {
    std::vector<int> fds;
    for (const node& n : nodes) {
        fds.push_back(n.line.caller);
        if (n.console_master >= 0) fds.push_back(n.console_master);
    }
    return fds;
}

struct idle_figures {
    double wakeups = 0, cpu = 0, rss = 0, pss = 0;  // wake-ups a second per process
};

// The nodes and as many cats over one window of idle_seconds.
std::pair<idle_figures, idle_figures> measure_idle(const std::vector<node>& nodes) {
    std::vector<line_pair> cat_lines(nodes.size());
    std::vector<pid_t> cats;
    for (line_pair& l : cat_lines) {
        l = open_line(socketpair_line);
        cats.push_back(start_cat(board().empty_path, l).pid);
    }
    const std::vector<pid_t> pids = pids_of(nodes);
    idle_for(1, ends_of(nodes));  // every start is over
    const totals before = totals_of(pids), cats_before = totals_of(cats);
    idle_for(idle_seconds, ends_of(nodes));
    const totals after = totals_of(pids), cats_after = totals_of(cats);
    for (line_pair& l : cat_lines) close_line(l);
    for (pid_t cat : cats) wait_exit(cat);
    const double per = static_cast<double>(nodes.size()) * idle_seconds;
    return {
        {(after.switches - before.switches) / per, after.cpu - before.cpu, after.rss, after.pss},
        {(cats_after.switches - cats_before.switches) / per, cats_after.cpu - cats_before.cpu,
         cats_after.rss, cats_after.pss}};
}

void BM_idle_with_console(benchmark::State& state) {
    idle_figures idle, cat;
    for (auto _ : state) {
        std::vector<node> nodes = start_nodes(1, true);
        if (nodes.empty()) {
            state.SkipWithError("the node never reached its prompt");
            return;
        }
        std::tie(idle, cat) = measure_idle(nodes);
        end_nodes(nodes);
    }
    state.counters["wakeups_per_s"] = idle.wakeups;
    add_row("One node idle at the prompt for " + std::to_string(idle_seconds) +
                " s, its sysop's console on a pty and its socket served: wake-ups a second, "
                "CPU ms (cat: waiting on its line)",
            fixed(idle.wakeups, 3) + ", " + fixed(idle.cpu, 2),
            fixed(cat.wakeups, 3) + ", " + fixed(cat.cpu, 2), "-");
}

// ---- Many nodes: 64 idle at their prompts, then 32 of them showing the display at once
// while the others stay idle; as many cats beside them.

void BM_many_nodes(benchmark::State& state) {
    const std::size_t bytes = board().menu_bytes;
    for (auto _ : state) {
        std::vector<node> nodes = start_nodes(idle_nodes, false);
        if (nodes.empty()) {
            state.SkipWithError("a node never reached its prompt");
            return;
        }
        const auto [idle, cat_idle] = measure_idle(nodes);
        state.counters["idle_wakeups_per_node_per_s"] = idle.wakeups;
        add_row(std::to_string(idle_nodes) + " nodes idle at the prompt for " +
                    std::to_string(idle_seconds) +
                    " s: wake-ups a second per node, total CPU ms (cat: " +
                    std::to_string(idle_nodes) + " cats waiting on their lines)",
                fixed(idle.wakeups, 3) + ", " + fixed(idle.cpu, 1),
                fixed(cat_idle.wakeups, 3) + ", " + fixed(cat_idle.cpu, 1), "-");
        add_row("The same: total resident memory, MiB, Rss / Pss",
                fixed(idle.rss / 1024, 1) + " / " + fixed(idle.pss / 1024, 1),
                fixed(cat_idle.rss / 1024, 1) + " / " + fixed(cat_idle.pss / 1024, 1),
                ratio(idle.rss, cat_idle.rss) + " / " + ratio(idle.pss, cat_idle.pss));

        // 32 callers ask for the menu at once.
        const std::vector<pid_t> pids = pids_of(nodes);
        std::vector<caller_end*> showing;
        std::vector<double> cpu_before;
        for (int i = 0; i < displaying_nodes; ++i) {
            node& n = nodes[static_cast<std::size_t>(i)];
            n.caller.restart();
            showing.push_back(&n.caller);
            cpu_before.push_back(cpu_ms(n.p.pid));
        }
        const totals burst_before = totals_of(pids);
        for (caller_end* c : showing) send(c->fd, "X\r");
        if (!read_all_until(showing, prompt, 0)) {
            state.SkipWithError("a node never showed its prompt again");
            end_nodes(nodes);
            return;
        }
        const totals burst_after = totals_of(pids);
        std::vector<double> ms, cpu;
        time_point first = *showing[0]->first, last = *showing[0]->done;
        for (std::size_t i = 0; i < showing.size(); ++i) {
            const caller_end& c = *showing[i];
            ms.push_back(ms_between(*c.first, *c.done));
            cpu.push_back(cpu_ms(nodes[i].p.pid) - cpu_before[i]);
            first = std::min(first, *c.first);
            last = std::max(last, *c.done);
        }
        const double aggregate = mb_per_s(bytes * displaying_nodes, ms_between(first, last));
        end_nodes(nodes);

        // 32 cats at once, each copying the file to its own line.
        std::vector<line_pair> lines(displaying_nodes);
        std::vector<caller_end> cat_ends;
        std::vector<pid_t> cats;
        for (line_pair& l : lines) {
            l = open_line(socketpair_line);
            cat_ends.emplace_back(l.caller);
        }
        for (const line_pair& l : lines) cats.push_back(start_cat(board().menu_path, l).pid);
        std::vector<caller_end*> cat_ptrs;
        for (caller_end& c : cat_ends) cat_ptrs.push_back(&c);
        bool cats_done = read_all_until(cat_ptrs, {}, bytes);
        std::vector<double> c_ms, c_cpu;
        double c_rss = 0;
        time_point c_first = clock_type::now(), c_last = c_first - std::chrono::hours(1);
        for (std::size_t i = 0; cats_done && i < cat_ends.size(); ++i) {
            c_ms.push_back(ms_between(*cat_ends[i].first, *cat_ends[i].done));
            c_rss += proc_field(cats[i], "status", "VmRSS");
            c_first = std::min(c_first, *cat_ends[i].first);
            c_last = std::max(c_last, *cat_ends[i].done);
        }
        for (line_pair& l : lines) close_line(l);
        for (pid_t cat : cats) wait_exit(cat);
        // Their CPU from as many cats at once, each copying the file cat_copies times.
        cats.clear();
        for (std::size_t i = 0; cats_done && i < lines.size(); ++i) {
            lines[i] = open_line(socketpair_line);
            cat_ends[i] = caller_end(lines[i].caller);
            cats.push_back(start_cat(board().menu_path, lines[i], cat_copies).pid);
        }
        cats_done = cats_done && read_all_until(cat_ptrs, {}, bytes * cat_copies);
        for (std::size_t i = 0; cats_done && i < cats.size(); ++i)
            c_cpu.push_back((cpu_ms(cats[i]) - cat_start_cpu_ms()) / cat_copies);
        for (line_pair& l : lines) close_line(l);
        for (pid_t cat : cats) wait_exit(cat);
        if (!cats_done) {
            state.SkipWithError("a caller never got cat's whole file");
            return;
        }
        const double c_aggregate = mb_per_s(bytes * displaying_nodes, ms_between(c_first, c_last));

        state.counters["aggregate_MB_per_s"] = aggregate;
        state.counters["cat_aggregate_MB_per_s"] = c_aggregate;
        add_row(std::to_string(displaying_nodes) +
                    " of them showing the display at once, the "
                    "others idle: aggregate MB/s (cat: " +
                    std::to_string(displaying_nodes) + " cats at once)",
                fixed(aggregate, 1), fixed(c_aggregate, 1), ratio(aggregate, c_aggregate));
        add_row("The same: total CPU, ms", fixed(burst_after.cpu - burst_before.cpu, 1),
                fixed(sum(c_cpu), 1), ratio(burst_after.cpu - burst_before.cpu, sum(c_cpu), 1));
        add_row("The same, per node: ms a display (median / slowest), CPU ms per MiB (median)",
                fixed(median(ms), 1) + " / " + fixed(largest(ms), 1) + ", " +
                    fixed(median(cpu) / mib(), 2),
                fixed(median(c_ms), 1) + " / " + fixed(largest(c_ms), 1) + ", " +
                    fixed(median(c_cpu) / mib(), 2),
                ratio(median(ms), median(c_ms), 1) + ", " + ratio(median(cpu), median(c_cpu), 1));
        add_row("The same: total Rss of the " + std::to_string(idle_nodes) +
                    " nodes (cat: of the " + std::to_string(displaying_nodes) + "), MiB",
                fixed(burst_after.rss / 1024, 1), fixed(c_rss / 1024, 1),
                ratio(burst_after.rss, c_rss));
    }
}

}  // namespace

namespace {

// Each measures its rounds in one run of its own.
void once(benchmark::internal::Benchmark* b) {
    b->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// On each kind of line: 0 a socketpair, 1 a pty, 2 TCP loopback.
void on_every_line(benchmark::internal::Benchmark* b) {
    once(b->ArgName("line")->Arg(socketpair_line)->Arg(pty_line)->Arg(tcp_line));
}

}  // namespace

BENCHMARK(BM_start_and_quit)->Apply(on_every_line);
// On each kind of line, with each kind of file (ansi_file_lines).
BENCHMARK(BM_display)
    ->ArgNames({"line", "file"})
    ->ArgsProduct({{socketpair_line, pty_line, tcp_line}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_memory)->Apply(once);
BENCHMARK(BM_idle_with_console)->Apply(once);
BENCHMARK(BM_many_nodes)->Apply(once);

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    // A program just linked has its pages dirty in the page cache until they are written
    // out; they would count as the program's own dirty memory.
    for (const char* program : {PORTICO_PROGRAM, PORTICO_SHARED_PROGRAM}) {
        int fd = ::open(program, O_RDONLY);
        if (fd >= 0) ::fsync(fd);
        if (fd >= 0) ::close(fd);
    }
    cat_start_cpu_ms();  // made before anything is timed, with the board
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    print_table();
    benchmark::Shutdown();
    return 0;
}
