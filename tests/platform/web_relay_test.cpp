// A page's relay to a node, with the test as both ends: the node's console socket served
// here (the visit's side of the protocol), and a page that records what it is sent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "platform/console/console_protocol.h"
#include "platform/console/web_relay.h"

using namespace platform;

namespace {

constexpr int wait_ms = 5000;

int listen_at(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.data(), path.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct node_message {
    attach_message type;
    std::string payload;
};

// The visit's end of the socket.
class test_node {
  public:
    explicit test_node(const std::string& path) : listener_(listen_at(path)) {}
    ~test_node() {
        close();
        if (listener_ >= 0) ::close(listener_);
    }
    bool accept() {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, wait_ms) <= 0) return false;
        fd_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return fd_ >= 0;
    }
    int fd() const { return fd_; }
    void send(attach_message type, std::string_view payload = {}) {
        const std::string m = pack_message(type, payload);
        ASSERT_EQ(::send(fd_, m.data(), m.size(), MSG_NOSIGNAL), static_cast<ssize_t>(m.size()));
    }
    // The next message from the relay, waiting for it.
    node_message next() {
        node_message m{};
        while (unpack_message(in_, m.type, m.payload, max_payload) != unpack_result::message) {
            pollfd p{fd_, POLLIN, 0};
            char buf[4096];
            if (::poll(&p, 1, wait_ms) <= 0) return {attach_message::refused, "nothing came"};
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return {attach_message::refused, "closed"};
            in_.append(buf, static_cast<std::size_t>(n));
        }
        return m;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int listener_;
    int fd_ = -1;
    std::string in_;
};

// A page: what it was sent, split into the JSON and the terminal's bytes.
class test_page {
  public:
    page_link link() {
        return {[this](std::string_view m) {
                    std::unique_lock<std::mutex> hold(lock_);
                    changed_.wait(hold, [&] { return !held_; });
                    const std::size_t json =
                        static_cast<unsigned char>(m[0]) * 256u + static_cast<unsigned char>(m[1]);
                    json_.push_back(std::string(m.substr(2, json)));
                    terminal_ += m.substr(2 + json);
                    changed_.notify_all();
                    return true;
                },
                [this] {
                    std::lock_guard<std::mutex> hold(lock_);
                    closed_ = true;
                    changed_.notify_all();
                }};
    }
    // Waits until the condition on (the JSONs so far, the terminal's bytes, closed) holds.
    template <typename Pred>
    bool until(Pred pred) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::milliseconds(wait_ms),
                                 [&] { return pred(json_, terminal_, closed_); });
    }
    bool has_json(std::string_view part) {
        return until([&](const std::vector<std::string>& json, const std::string&, bool) {
            for (const std::string& j : json)
                if (j.find(part) != std::string::npos) return true;
            return false;
        });
    }
    bool shows(std::string_view text) {
        return until([&](const std::vector<std::string>&, const std::string& t, bool) {
            return t.find(text) != std::string::npos;
        });
    }
    bool closed() {
        return until([](const std::vector<std::string>&, const std::string&, bool c) { return c; });
    }
    std::size_t messages() {
        std::lock_guard<std::mutex> hold(lock_);
        return json_.size();
    }
    // A page that takes nothing until let go.
    void hold(bool held) {
        std::lock_guard<std::mutex> hold(lock_);
        held_ = held;
        changed_.notify_all();
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> json_;
    std::string terminal_;
    bool closed_ = false, held_ = false;
};

class WebRelay : public testing::Test {
  protected:
    std::string path() const { return dir.at("node5.sock"); }
    fixtures::temp_dir dir;
};

TEST_F(WebRelay, WatchesTheNodeAndPassesItsScreenItsStateAndThePagesKeys) {
    test_node node(path());
    test_page page;
    node_relay* relay = start_relay(path(), page.link());
    ASSERT_TRUE(node.accept());
    const node_message hello = node.next();
    EXPECT_EQ(hello.type, attach_message::hello);
    EXPECT_EQ(hello.payload, std::string("W\0\0\0\0", 5));  // a watcher, of the screen's size

    visit_status s;
    s.caller = "JOHN DOE";
    s.doing = "Menu";
    s.level = 50;
    s.minutes_left = 60;
    s.rows = 25;
    node.send(attach_message::status, status_payload(s));
    node.send(attach_message::keyboard, "0");
    node.send(attach_message::screen, "\x1b[Hthe menu");
    EXPECT_TRUE(
        page.has_json("{\"status\":{\"caller\":\"JOHN DOE\",\"doing\":\"Menu\",\"level\":50,"
                      "\"left\":60,\"on\":0,\"idle\":0,\"rows\":25},\"keyboard\":false}"));
    EXPECT_TRUE(page.shows("\x1b[Hthe menu"));

    // Frames that come close together reach the page in fewer messages, all of them.
    const std::size_t before = page.messages();
    const auto start = std::chrono::steady_clock::now();
    std::string frames;
    for (int i = 0; i < 200; ++i) {
        const std::string frame = "[" + std::to_string(i) + "]";
        node.send(attach_message::screen, frame);
        frames += frame;
    }
    ASSERT_TRUE(page.shows(frames));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    EXPECT_LE(page.messages() - before, static_cast<std::size_t>(took / page_frame_ms + 2));

    // The page's keys as the console's; taking and giving back the keyboard.
    relay_from_page(*relay, "k3\r\x1b[21~");
    node_message keys = node.next();
    EXPECT_EQ(keys.type, attach_message::keys);
    EXPECT_EQ(keys.payload, std::string("3\r\0\x44", 4));
    relay_from_page(*relay, "t");
    relay_from_page(*relay, "g");
    relay_from_page(*relay, "x");  // nothing
    EXPECT_EQ(node.next().payload, "1");
    const node_message give = node.next();
    EXPECT_EQ(give.type, attach_message::take);
    EXPECT_EQ(give.payload, "0");

    node.send(attach_message::keyboard, "1");
    EXPECT_TRUE(page.has_json("\"keyboard\":true"));
    node.send(attach_message::screen, "last");
    node.send(attach_message::ended, "2");
    EXPECT_TRUE(page.has_json("\"ended\":50"));
    EXPECT_TRUE(page.shows("last"));
    EXPECT_TRUE(page.closed());
    stop_relay(relay);
}

TEST_F(WebRelay, PageIsToldWhenTheVisitGoesRefusesOrIsNotThere) {
    enum class how { closes, refuses, absent };
    struct end_case {
        how h;
        std::string json;
    };
    const end_case cases[] = {
        {how::closes, "\"gone\":true"},
        {how::refuses, "\"refused\":\"Refused: too many terminals attached\""},
        {how::absent, "\"refused\":\"no visit answers on " + path() + "\""},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.json);
        std::unique_ptr<test_node> node;
        if (c.h != how::absent) node = std::make_unique<test_node>(path());
        test_page page;
        node_relay* relay = start_relay(path(), page.link());
        if (node) {
            ASSERT_TRUE(node->accept());
            node->next();
            if (c.h == how::refuses)
                node->send(attach_message::refused, "Refused: too many terminals attached");
            node->close();
        }
        EXPECT_TRUE(page.has_json(c.json));
        EXPECT_TRUE(page.closed());
        stop_relay(relay);
        node.reset();
        ::unlink(path().c_str());
    }
}

// The relay goes to a node only when its socket is this user's (console_trust.h).
TEST_F(WebRelay, VisitOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to serve a socket as another user";
    const std::string shared = dir.at("shared"), at = shared + "/node5.sock";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);  // the other user reaches its directory
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
        const int fd = listen_at(at);
        ::sleep(10);
        ::_exit(fd >= 0 ? 0 : 1);
    }
    for (int i = 0; i < 500 && ::access(at.c_str(), F_OK) != 0; ++i) ::usleep(10000);
    test_page page;
    node_relay* relay = start_relay(at, page.link());
    EXPECT_TRUE(page.has_json("\"refused\":\"the socket " + at + " belongs to user 65534\""));
    stop_relay(relay);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// A page that takes nothing holds its relay: the relay stops reading the node, whose own
// rules then apply (frames missed, let go after a minute); nothing piles up in between.
TEST_F(WebRelay, PageThatTakesNothingStopsTheRelayReadingTheNode) {
    test_node node(path());
    test_page page;
    page.hold(true);
    node_relay* relay = start_relay(path(), page.link());
    ASSERT_TRUE(node.accept());
    node.next();
    ::fcntl(node.fd(), F_SETFL, ::fcntl(node.fd(), F_GETFL) | O_NONBLOCK);
    const std::string frame = pack_message(attach_message::screen, std::string(4096, 'x'));
    std::size_t sent = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (std::chrono::steady_clock::now() < end) {
        const ssize_t n = ::send(node.fd(), frame.data(), frame.size(), MSG_NOSIGNAL);
        if (n > 0) sent += static_cast<std::size_t>(n);
        if (n < 0) {
            pollfd p{node.fd(), POLLOUT, 0};
            if (::poll(&p, 1, 300) == 0) break;  // the relay takes nothing more
        }
    }
    EXPECT_LT(sent, std::size_t{4} << 20);
    page.hold(false);
    EXPECT_TRUE(page.shows(std::string(4096, 'x')));
    stop_relay(relay);
}

// The sysop's shell (F5) on the pty the node lends: the page's keys go to it as they are
// typed, its output to the page, until the node says the shell is over.
TEST_F(WebRelay, ShellOnThePtyTheNodeLendsGetsThePagesKeysRaw) {
    test_node node(path());
    test_page page;
    node_relay* relay = start_relay(path(), page.link());
    ASSERT_TRUE(node.accept());
    node.next();
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    const std::string m = pack_message(attach_message::shell);
    ASSERT_EQ(send_with_descriptor(node.fd(), m, master), static_cast<long>(m.size()));
    ::close(master);
    ASSERT_EQ(::write(slave, "$ ", 2), 2);
    EXPECT_TRUE(page.shows("$ "));
    relay_from_page(*relay, "kls\x1b[A");
    std::string typed;
    char buf[64];
    pollfd p{slave, POLLIN, 0};
    while (typed.size() < 5 && ::poll(&p, 1, wait_ms) > 0) {
        const ssize_t n = ::read(slave, buf, sizeof buf);
        if (n <= 0) break;
        typed.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(typed, "ls\x1b[A");
    node.send(attach_message::back);
    p.events = 0;  // the relay lets go of the pty: its other side hangs up
    EXPECT_EQ(::poll(&p, 1, wait_ms), 1);
    relay_from_page(*relay, "k\x1b[A");  // the console's keys again
    const node_message keys = node.next();
    EXPECT_EQ(keys.type, attach_message::keys);
    EXPECT_EQ(keys.payload, std::string("\0\x48", 2));
    ::close(slave);
    stop_relay(relay);
}

}  // namespace
