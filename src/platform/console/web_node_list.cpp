/*
 * Keeps a page's list of live nodes current from a thread of its own. live_nodes finds out who is
 * alive by connecting to each socket and hanging up at once; the thread compares the result with
 * the list last told and sends only a differing one. The thread works on the node_list_watch that
 * start_node_list allocates, and stop_node_list must be called to free it, even if the thread has
 * ended by itself.
 */
#include "platform/console/web_node_list.h"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/console/console_server.h"
#include "platform/console/web_messages.h"
#include "platform/console/web_node_link.h"
#include "platform/console/web_thread.h"

namespace platform {

struct node_list_watch {
    std::string dir;
    std::function<bool(std::string_view)> send;
    woken_thread waiting;  // the thread, and stop_node_list's wake-up
};

namespace {

// The number a label starts with, without leading zeros; empty for none (or 0).
std::string_view number_part(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
    s = s.substr(0, n);
    while (!s.empty() && s.front() == '0') s.remove_prefix(1);
    return s;
}

void watch(node_list_watch& w) {
    const int events =
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
    const int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const bool watched =
        notify >= 0 &&
        ::inotify_add_watch(notify, w.dir.c_str(), static_cast<std::uint32_t>(events)) >= 0;
    // Listed only after the watch is set, so a change made meanwhile is waiting in notify and not
    // lost. Without a watch this first list is the only one sent.
    std::vector<std::string> told = live_nodes(w.dir);
    bool going = w.send(node_list_json(told));
    std::int64_t recheck_until = 0;
    while (going && watched) {
        pollfd p[2] = {{w.waiting.wake_fd, POLLIN, 0}, {notify, POLLIN, 0}};
        // No timeout at rest. After a change the list is read every 100 ms until 2000 ms have
        // passed, and each further change starts that time anew.
        const int timeout = recheck_until ? node_recheck_ms : -1;
        if (::poll(p, 2, timeout) < 0 && errno != EINTR) break;
        if (p[0].revents) break;
        if (p[1].revents) {
            char buf[4096];
            // The events' contents do not matter, as the directory is read afresh, but they must
            // be drained or poll would return at once each time.
            while (::read(notify, buf, sizeof buf) > 0) {}
            recheck_until = steady_ms() + node_recheck_for_ms;
        }
        if (recheck_until && steady_ms() >= recheck_until) recheck_until = 0;
        std::vector<std::string> live = live_nodes(w.dir);
        if (live != told) going = w.send(node_list_json(live));
        told = std::move(live);
    }
    if (notify >= 0) ::close(notify);
}

}  // namespace

bool node_label_before(const std::string& a, const std::string& b) {
    const std::string_view na = number_part(a), nb = number_part(b);
    // Comparing lengths first puts 2 before 10 and works for numbers of any length, with no
    // conversion that could overflow.
    if (na.size() != nb.size()) return na.size() < nb.size();  // no leading zeros: shorter, less
    if (na != nb) return na < nb;
    // Equal numbers still need an order: 07 comes before 7, and 1a before 1b.
    return a < b;
}

std::vector<std::string> live_nodes(const std::string& dir) {
    std::vector<std::string> labels;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return labels;
    while (const dirent* e = ::readdir(d)) {
        std::string label = console_socket_label(e->d_name);
        if (!valid_node_label(label)) continue;  // no page could name it
        std::string error;
        const int fd = connect_node(console_socket_name(dir, label), error);
        if (fd < 0) continue;
        ::close(fd);
        labels.push_back(std::move(label));
    }
    ::closedir(d);
    std::sort(labels.begin(), labels.end(), node_label_before);
    return labels;
}

node_list_watch* start_node_list(std::string dir, std::function<bool(std::string_view)> send) {
    auto* w = new node_list_watch;
    w->dir = std::move(dir);
    w->send = std::move(send);
    // Started last, because the thread reads dir and send straight away.
    start_thread(w->waiting, [w] { watch(*w); });
    return w;
}

void stop_node_list(node_list_watch* w) {
    stop_thread(w->waiting);
    delete w;
}

}  // namespace platform
