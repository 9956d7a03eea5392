// The web console at rest: `portico --web`'s server up in this process, a node's console
// socket served beside it, and either no page open or one page's grid. Each figure is a
// window of idle time; the counters say what the window cost the server (CPU of one core,
// wake-ups of its threads) and what it added to the node (the times its socket woke it).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/console/console_server.h"
#include "platform/console/web_server.h"

namespace {

constexpr auto idle_window = std::chrono::seconds(5);

// What every thread of this process but the calling one has done: the server's threads
// (and the node's). Nanoseconds on a CPU (schedstat), and context switches, the times they
// went to sleep and were woken.
struct threads_use {
    double cpu_ns = 0;
    double switches = 0;
};

threads_use other_threads() {
    threads_use use;
    const std::string self = std::to_string(::gettid());
    DIR* d = ::opendir("/proc/self/task");
    while (const dirent* e = d ? ::readdir(d) : nullptr) {
        if (e->d_name[0] == '.' || self == e->d_name) continue;
        const std::string task = std::string("/proc/self/task/") + e->d_name;
        std::ifstream schedstat(task + "/schedstat");
        double on_cpu = 0;
        if (schedstat >> on_cpu) use.cpu_ns += on_cpu;
        std::ifstream status(task + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.find("ctxt_switches:") != std::string::npos)
                use.switches += std::atof(line.c_str() + line.find(':') + 1);
    }
    if (d) ::closedir(d);
    return use;
}

// A node's console socket with nobody attached, as a visit waits on it: every time it
// wakes, something came to it.
struct idle_node {
    int listener = -1, stop = -1;
    std::atomic<long> wakeups{0};
    std::thread waiting;

    explicit idle_node(const std::string& path) {
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, path.data(), path.size());
        ::bind(listener, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        ::listen(listener, 8);
        stop = ::eventfd(0, EFD_CLOEXEC);
        waiting = std::thread([this] {
            while (true) {
                pollfd p[2] = {{listener, POLLIN, 0}, {stop, POLLIN, 0}};
                ::poll(p, 2, -1);
                if (p[1].revents) return;
                ++wakeups;
                const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) ::close(fd);
            }
        });
    }
    ~idle_node() {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(stop, &one, sizeof one);
        waiting.join();
        ::close(listener);
        ::close(stop);
    }
};

// One page's grid: its WebSocket of the live nodes, open and answered.
int open_grid(int port, const std::string& token) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    const std::string request = "GET /list?token=" + token +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\n"
                                "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    [[maybe_unused]] ssize_t n = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) > 0) n = ::recv(fd, buf, sizeof buf, 0);  // the list of nodes
    return fd;
}

void idle_server(benchmark::State& state, bool grid_open) {
    char dir_template[] = "/tmp/portico-web-bench-XXXXXX";
    const std::string dir = ::mkdtemp(dir_template);
    platform::web_settings settings;
    settings.port = 0;
    settings.token = std::string(64, 'a');
    settings.run_dir = dir;
    std::string error;
    platform::web_server* server = platform::start_web_server(settings, error);
    if (!server) {
        state.SkipWithError(error.c_str());
        return;
    }
    {
        idle_node node(platform::console_socket_name(dir, "1"));
        const int grid =
            grid_open ? open_grid(platform::web_server_port(server), settings.token) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // settled
        const long node_before = node.wakeups;
        double seconds = 0, cpu_ns = 0, switches = 0;
        for (auto _ : state) {
            const threads_use before = other_threads();
            const auto start = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(idle_window);
            seconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const threads_use after = other_threads();
            cpu_ns += after.cpu_ns - before.cpu_ns;
            switches += after.switches - before.switches;
        }
        state.counters["server_cpu_percent"] = 100 * cpu_ns / 1e9 / seconds;
        state.counters["server_wakeups_per_s"] = switches / seconds;
        state.counters["node_wakeups_per_s"] =
            static_cast<double>(node.wakeups - node_before) / seconds;
        if (grid >= 0) ::close(grid);
    }
    platform::stop_web_server(server);
    ::unlink(platform::console_socket_name(dir, "1").c_str());
    ::rmdir(dir.c_str());
}

void BM_web_server_no_page_open(benchmark::State& state) { idle_server(state, false); }
BENCHMARK(BM_web_server_no_page_open)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_web_server_one_grid_open(benchmark::State& state) { idle_server(state, true); }
BENCHMARK(BM_web_server_one_grid_open)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
