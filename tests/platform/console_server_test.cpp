// The console socket from the visit's side: where it is served and with which modes, the
// names it takes beside a killed or a live visit, and what attached terminals are sent and
// may type, driven through the waits as the visit drives it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "fixtures/terminal_screen.h"
#include "platform/console/console.h"
#include "platform/console/console_protocol.h"
#include "platform/console/console_server.h"
#include "platform/console/keyboard.h"
#include "platform/os/clock.h"
#include "platform/os/process.h"
#include "platform/os/waits.h"
#include "platform/pc/pc_screen.h"

using namespace platform;

namespace {

struct received {
    attach_message type;
    std::string payload;
};

// An attaching terminal's end of the socket, as the client speaks it, with what the screen
// messages drew on a terminal of its size.
class test_terminal {
  public:
    explicit test_terminal(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, path.data(), path.size());
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    }
    ~test_terminal() { close(); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool connected() const { return connected_; }
    void send(std::string_view bytes) {
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void hello(char role, int rows = 25, int cols = 80) {
        std::string p(1, role);
        append_u16(p, rows);
        append_u16(p, cols);
        send(pack_message(attach_message::hello, p));
        screen_ = std::make_unique<fixtures::terminal_screen>(rows, cols);
    }
    // What has arrived, the server served in between; closed once it reads end of file.
    std::vector<received> messages() {
        std::vector<received> out;
        for (int i = 0; i < 5; ++i) {
            wait_for_input(monotonic_ms() + 20);
            console_flush();
            char buf[65536];
            ssize_t n;
            while ((n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT)) > 0)
                in_.append(buf, static_cast<std::size_t>(n));
            if (n == 0) closed_ = true;
        }
        received r{};
        while (unpack_message(in_, r.type, r.payload, max_payload) == unpack_result::message) {
            if (r.type == attach_message::screen && screen_) screen_->feed(r.payload);
            out.push_back(r);
        }
        return out;
    }
    bool closed() const { return closed_; }
    // The terminal as the messages so far left it.
    std::string screen_text() {
        messages();
        return screen_ ? screen_->screen_text() : std::string();
    }

  private:
    int fd_ = -1;
    bool connected_ = false, closed_ = false;
    std::string in_;
    std::unique_ptr<fixtures::terminal_screen> screen_;
};

class ConsoleServer : public testing::Test {
  protected:
    void SetUp() override {
        ::setenv("PORTICO_RUN", dir.at("run").c_str(), 1);
        ::setenv("LOCALCON", "none", 1);
        console_open();
        init_pc_screen(25);
        init_keyboard();
        init_console_server();
    }
    void TearDown() override {
        init_console_server();
        ::unsetenv("PORTICO_RUN");
        use_real_clock();
    }
    fixtures::temp_dir dir;
};

TEST_F(ConsoleServer, RunDirectoryComesFromTheEnvironment) {
    struct dir_case {
        const char* run;
        const char* runtime;
        std::string expected;
    };
    const dir_case cases[] = {
        {"/srv/run", "/run/user/7", "/srv/run"},
        {nullptr, "/run/user/7", "/run/user/7/portico"},
        {nullptr, nullptr, "/tmp/portico-" + std::to_string(::geteuid())},
    };
    const char* runtime_before = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = runtime_before ? runtime_before : "";
    for (const dir_case& c : cases) {
        c.run ? ::setenv("PORTICO_RUN", c.run, 1) : ::unsetenv("PORTICO_RUN");
        c.runtime ? ::setenv("XDG_RUNTIME_DIR", c.runtime, 1) : ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(console_run_dir(), c.expected);
    }
    runtime_before ? ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(ConsoleServer, SocketIsPrivateAndGoneOnceStopped) {
    served_socket s = serve_console("5");
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(s.path, dir.at("run/node5.sock"));
    EXPECT_FALSE(s.name_taken);
    struct stat d {
    }, f{};
    ASSERT_EQ(::stat(dir.at("run").c_str(), &d), 0);
    ASSERT_EQ(::stat(s.path.c_str(), &f), 0);
    EXPECT_EQ(d.st_mode & 0777, 0700u);
    EXPECT_EQ(f.st_mode & 0777, 0600u);
    EXPECT_TRUE(S_ISSOCK(f.st_mode));
    stop_serving();
    EXPECT_FALSE(dir.exists("run/node5.sock"));
    EXPECT_EQ(listen_fd, -1);
}

// Only where nobody else can remove or replace its socket: a directory itself, not one
// that others may write to unless it is sticky. (Another user's directory: end to end.)
TEST_F(ConsoleServer, RunDirectoryThatOthersCouldChangeServesNothing) {
    ::mkdir(dir.at("elsewhere").c_str(), 0700);
    struct dir_case {
        std::string name;
        mode_t mode;  // of a directory made here; 0: a file, 1: a link to a directory
        std::string why;
    };
    const dir_case cases[] = {
        {"a file", 0, "is no directory"},
        {"a link", 1, "is a link"},
        {"group-writable", 0770, "can be written by others"},
        {"writable by all", 0733, "can be written by others"},
        {"sticky, writable by all", 01777, ""},
        {"private", 0700, ""},
        {"readable by all", 0755, ""},
    };
    for (const dir_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.at("run"));
        if (c.mode == 0) {
            dir.write("run", "a file");
        } else if (c.mode == 1) {
            ASSERT_EQ(::symlink(dir.at("elsewhere").c_str(), dir.at("run").c_str()), 0);
        } else {
            ASSERT_EQ(::mkdir(dir.at("run").c_str(), 0700), 0);
            ASSERT_EQ(::chmod(dir.at("run").c_str(), c.mode), 0);
        }
        served_socket s = serve_console("5");
        if (c.why.empty()) {
            EXPECT_EQ(s.error, "");
            EXPECT_EQ(s.path, dir.at("run/node5.sock"));
        } else {
            EXPECT_EQ(s.error, "the run directory " + c.why + ": " + dir.at("run"));
            EXPECT_EQ(s.path, "");
            EXPECT_EQ(listen_fd, -1);
        }
        stop_serving();
    }
}

TEST_F(ConsoleServer, KilledVisitsSocketIsTakenOverALiveOnesIsLeftAlone) {
    ::mkdir(dir.at("run").c_str(), 0700);
    // A socket bound and never removed, as a killed visit leaves it, and one that answers.
    auto bound = [&](const std::string& name, bool listening) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, dir.at("run/" + name).c_str());
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        if (listening) {
            EXPECT_EQ(::listen(fd, 1), 0);
        }
        return fd;
    };
    ::close(bound("node5.sock", false));
    served_socket stale = serve_console("5");
    EXPECT_EQ(stale.path, dir.at("run/node5.sock"));
    EXPECT_FALSE(stale.name_taken);
    EXPECT_EQ(stale.label, "5");

    const int live = bound("node6.sock", true);
    served_socket taken = serve_console("6");
    const std::string own = "6-" + std::to_string(::getpid());
    EXPECT_TRUE(taken.name_taken);
    EXPECT_EQ(taken.label, own);
    EXPECT_EQ(taken.path, dir.at("run/node" + own + ".sock"));
    EXPECT_TRUE(dir.exists("run/node6.sock"));   // the live visit's
    EXPECT_FALSE(dir.exists("run/node5.sock"));  // serving anew let go of the last one
    ::close(live);

    // A live visit whose queue of connections is full (it is busy) is still live: the
    // probe's own error does not hide that the name is taken.
    const int busy = bound("node7.sock", true);
    std::vector<int> waiting;
    for (int i = 0; i < 16; ++i) {
        const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, dir.at("run/node7.sock").c_str());
        waiting.push_back(c);
        if (::connect(c, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) break;
    }
    served_socket beside_busy = serve_console("7");
    EXPECT_EQ(beside_busy.error, "");
    EXPECT_TRUE(beside_busy.name_taken);
    EXPECT_EQ(beside_busy.label, "7-" + std::to_string(::getpid()));
    for (int c : waiting) ::close(c);
    ::close(busy);
}

TEST_F(ConsoleServer, OneTypesTheOthersWatchUntilItGoes) {
    serve_console("5");
    screen_write("the menu");
    test_terminal first(socket_path), second(socket_path);
    ASSERT_TRUE(first.connected() && second.connected());
    first.hello(role_attach);
    EXPECT_NE(first.screen_text().find("the menu"), std::string::npos);
    second.hello(role_attach, 25, 100);
    const std::string watching = second.screen_text();
    EXPECT_NE(watching.find("the menu"), std::string::npos);
    EXPECT_NE(watching.find(std::string(66, ' ') + " Watching only\n"), std::string::npos)
        << watching;

    // Only the typist's keys reach the keyboard, with its id as their source.
    second.send(pack_message(attach_message::keys, "w"));
    first.send(pack_message(attach_message::keys, std::string("k\0\x44", 3)));
    first.messages();
    second.messages();
    std::string keys;
    while (keyboard_has_byte()) keys += static_cast<char>(keyboard_take());
    EXPECT_EQ(keys, std::string("k\0\x44", 3));
    EXPECT_EQ(last_key_source, attached_terminals[0].id);
    EXPECT_EQ(typing_terminal(), 0);

    // The typist goes: the watcher types from now on, and its note goes.
    first.close();
    second.messages();
    EXPECT_EQ(typist_id, attached_terminals[1].id);
    EXPECT_EQ(second.screen_text().find("Watching only"), std::string::npos);
    EXPECT_NE(second.screen_text().find("the menu"), std::string::npos);
    EXPECT_EQ(typing_terminal(), -1);  // the key read last came from one that has gone
    second.send(pack_message(attach_message::keys, "s"));
    second.messages();
    ASSERT_TRUE(keyboard_has_byte());
    EXPECT_EQ(keyboard_take(), 's');
}

// The web console's kind of terminal: it watches until it takes the keyboard, never gets it
// handed on, and is told whether its keys count and what the visit is at, when that changes.
TEST_F(ConsoleServer, WatcherTypesOnlyOnceItHasTakenTheKeyboardAndIsToldTheVisit) {
    serve_console("5");
    use_test_clock(2026, 12, 21, 12, 0, 0);
    static visit_about about;
    about = {"JOHN DOE", 50, 42, 75, "", "Menu", monotonic_ms() - 65000};
    visit_about_hook = [] { return about; };
    auto told = [](std::vector<received> got, attach_message type) {
        std::vector<std::string> payloads;
        for (const received& r : got)
            if (r.type == type) payloads.push_back(r.payload);
        return payloads;
    };
    auto typed = [] {
        std::string keys;
        while (keyboard_has_byte()) keys += static_cast<char>(keyboard_take());
        return keys;
    };
    test_terminal sysop(socket_path), web(socket_path);
    sysop.hello(role_attach);
    sysop.messages();
    web.hello(role_watch);
    std::vector<received> got = web.messages();
    EXPECT_EQ(told(got, attach_message::keyboard), std::vector<std::string>{"0"});
    ASSERT_EQ(told(got, attach_message::status).size(), 1u);
    const visit_status st = read_status(told(got, attach_message::status)[0]);
    EXPECT_EQ(st.caller, "JOHN DOE");
    EXPECT_EQ(st.doing, "Menu");
    EXPECT_EQ(st.level, 50);
    EXPECT_EQ(st.minutes_left, 42);
    EXPECT_EQ(st.minutes_on, 75);
    EXPECT_EQ(st.idle_seconds, 65);
    EXPECT_EQ(st.rows, 25);
    EXPECT_TRUE(told(sysop.messages(), attach_message::status).empty());  // not its kind

    // Nothing new, nothing told; a change is told once, the minutes below 0 too.
    EXPECT_TRUE(told(web.messages(), attach_message::status).empty());
    about.minutes_left = -3;
    about.door = "DOOR3.SH";  // a door runs
    got = web.messages();
    ASSERT_EQ(told(got, attach_message::status).size(), 1u);
    EXPECT_EQ(read_status(told(got, attach_message::status)[0]).minutes_left, -3);
    EXPECT_EQ(read_status(told(got, attach_message::status)[0]).doing, "DOOR3.SH");

    // Taking the keyboard while another types changes nothing; once it has gone, the
    // keyboard waits for the watcher to take it.
    web.send(pack_message(attach_message::take, "1") + pack_message(attach_message::keys, "w"));
    EXPECT_TRUE(told(web.messages(), attach_message::keyboard).empty());
    EXPECT_EQ(typed(), "");
    sysop.close();
    web.messages();
    EXPECT_EQ(typist_id, 0);
    web.send(pack_message(attach_message::take, "1") + pack_message(attach_message::keys, "3\r"));
    got = web.messages();
    EXPECT_EQ(told(got, attach_message::keyboard), std::vector<std::string>{"1"});
    EXPECT_EQ(typed(), "3\r");
    EXPECT_EQ(web.screen_text().find("Watching only"), std::string::npos);

    // Given back, it goes to a sysop that attached meanwhile.
    test_terminal later(socket_path);
    later.hello(role_attach);
    EXPECT_NE(later.screen_text().find("Watching only"), std::string::npos);
    web.send(pack_message(attach_message::take, "0"));
    EXPECT_EQ(told(web.messages(), attach_message::keyboard), std::vector<std::string>{"0"});
    EXPECT_NE(web.screen_text().find("Watching only"), std::string::npos);
    EXPECT_EQ(later.screen_text().find("Watching only"), std::string::npos);
    later.send(pack_message(attach_message::keys, "q"));
    later.messages();
    EXPECT_EQ(typed(), "q");
}

TEST_F(ConsoleServer, TerminalThatStopsReadingMissesFramesAndGoesAfterAMinute) {
    serve_console("5");
    test_terminal t(socket_path);
    t.hello(role_attach);
    t.messages();
    attached_terminal& a = attached_terminals[0];
    // Screens of a colour per cell, and the terminal reads none of them: what waits for it
    // stays within about a frame, however many screens go by.
    std::size_t most = 0;
    for (int round = 0; round < 300; ++round) {
        for (int i = 0; i < 80 * 25; ++i) {
            screen_attr = static_cast<std::uint8_t>(round + i);
            screen_write(std::string(1, static_cast<char>('A' + (round + i) % 26)));
        }
        console_flush();
        most = std::max(most, a.out.bytes.size());
    }
    ASSERT_FALSE(a.out.bytes.empty());  // behind
    EXPECT_TRUE(a.view.behind);
    EXPECT_LT(most, 80u * 25u * 40u);
    // Behind for a minute: let go.
    a.out.taken_ms -= attached_stall_ms;
    console_flush();
    EXPECT_EQ(a.fd, -1);
    EXPECT_EQ(typist_id, 0);
}

TEST_F(ConsoleServer, ListingIsAnsweredAndClosed) {
    // While a door runs the listing is told its name first.
    for (const char* door : {"", "doors/game.sh"}) {
        SCOPED_TRACE(door);
        serve_console("5");
        static std::string running;
        running = door;
        visit_about_hook = [] { return visit_about{"JOHN DOE", 50, 42, 75, running, "Menu", 0}; };
        test_terminal t(socket_path);
        t.hello(role_list);
        std::vector<received> got = t.messages();
        ASSERT_EQ(got.size(), running.empty() ? 1u : 2u);
        if (!running.empty()) {
            EXPECT_EQ(got[0].type, attach_message::door);
            EXPECT_EQ(got[0].payload, running);
        }
        const received& about = got.back();
        EXPECT_EQ(about.type, attach_message::about);
        EXPECT_EQ(u16_at(about.payload, 0), 50);
        EXPECT_EQ(u16_at(about.payload, 2), 42);
        EXPECT_EQ(u16_at(about.payload, 4), 75);
        EXPECT_EQ(about.payload.substr(6), "JOHN DOE");
        EXPECT_TRUE(t.closed());
    }
}

TEST_F(ConsoleServer, TerminalsThatDoNotSpeakTheProtocolAreLetGo) {
    serve_console("5");
    use_test_clock(2026, 12, 21, 12, 0, 0);
    struct bad_case {
        std::string sent;
        std::int64_t wait_ms;  // then the server looks again
    };
    const bad_case cases[] = {
        {pack_message(attach_message::keys, "x"), 0},   // keys before saying who it is
        {std::string("H\xff\x7f", 3), 0},               // a message longer than any
        {"", greeting_ms},                              // silence
        {pack_message(attach_message::hello, "Z"), 0},  // no such role
    };
    for (const bad_case& c : cases) {
        test_terminal t(socket_path);
        if (!c.sent.empty()) t.send(c.sent);
        t.messages();
        advance_test_clock(c.wait_ms);
        t.messages();
        EXPECT_TRUE(t.closed()) << c.sent.size();
        EXPECT_FALSE(keyboard_has_byte());
    }
}

TEST_F(ConsoleServer, AtTheEndEveryTerminalGetsTheLastScreenAndTheExitCode) {
    serve_console("5");
    test_terminal t(socket_path);
    t.hello(role_attach);
    t.messages();
    screen_write("last words");
    ending_code = 50;
    stop_serving();
    ending_code = 0;
    std::vector<received> got = t.messages();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().type, attach_message::ended);
    EXPECT_EQ(got.back().payload, "2");  // 50
    EXPECT_NE(t.screen_text().find("last words"), std::string::npos);
    EXPECT_TRUE(t.closed());
    EXPECT_FALSE(dir.exists("run/node5.sock"));
}

}  // namespace
