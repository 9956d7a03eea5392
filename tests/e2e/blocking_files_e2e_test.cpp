// No file can hold a node: a FIFO where the program reads a file is refused at once with
// a message that names it (a display file is skipped), and the host's SIGTERM ends a visit
// within seconds wherever it stands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>

#include "fixtures/pty_console.h"
#include "fixtures/test_board.h"

namespace {

using steady = std::chrono::steady_clock;
constexpr auto npos = std::string::npos;

class BlockingFiles : public testing::Test {
  protected:
    void SetUp() override {
        board.write_menu();
        board.write_door_sys({.port = "COM0:", .node = ""});  // the caller at the console
    }
    // The file replaced by a FIFO that nobody ever writes.
    void make_fifo(std::string_view name) const {
        std::remove(board.at(name).c_str());
        ASSERT_EQ(::mkfifo(board.at(name).c_str(), 0644), 0);
    }
    fixtures::run_options options() const {
        fixtures::run_options o = board.start({"--run-doors", "PORTICO.CFG", "DOOR.SYS"});
        o.stderr_path = board.at("stderr.txt");
        return o;
    }
    static bool shows(const fixtures::pty_console& c, std::string_view text) {
        return c.screen_text().find(text) != npos;
    }

    fixtures::test_board board;
};

TEST_F(BlockingFiles, FifoIsRefusedAtOnceAndNamed) {
    struct fifo_case {
        std::string file;
        std::string shown;  // on the console, within two seconds
        int exit_code;      // once the keys below are typed
        std::string keys;
    };
    const fifo_case cases[] = {
        {"DOOR.SYS", "Can't read the drop file DOOR.SYS", 99, ""},
        {"PORTICO.CFG", "(15 second delay)", 99, "\r"},
        // The menu's display is skipped: the prompt comes, and the visit goes on.
        {"MENU.TXT", "Enter the Door to open", 50, "Q\r"},
        // The door list is not read: the door is not found, and the menu goes on.
        {"DOORS.LST", "Enter the Door to open", 50, "1\r\rQ\r"},
    };
    for (const fifo_case& c : cases) {
        SCOPED_TRACE(c.file);
        board.write_menu();
        board.write_door_sys({.port = "COM0:", .node = ""});
        make_fifo(c.file);
        const steady::time_point started = steady::now();
        fixtures::pty_console console(options());
        ASSERT_TRUE(console.wait_until([&] { return shows(console, c.shown); }, 10000))
            << console.screen_text();
        EXPECT_LT(steady::now() - started, std::chrono::seconds(2)) << console.screen_text();
        console.type(c.keys);
        EXPECT_EQ(console.wait_exit(10000), c.exit_code) << console.screen_text();
        const std::string errors = board.read("stderr.txt");
        EXPECT_NE(errors.find(c.file + " (" + board.at(c.file) + ", in the working directory " +
                              board.path() + "): not a regular file\n"),
                  npos)
            << errors;
        std::remove(board.at(c.file).c_str());
    }
}

// A door that leaves a FIFO where a drop file was: the copy it was given, which the visit
// reads back after it, or the host's own, written back at the end. The visit neither
// waits on the FIFO nor writes into it, and says which file it was.
TEST_F(BlockingFiles, DoorThatLeavesAFifoForADropFile) {
    struct fifo_case {
        std::string replaced;  // in the door's shell
        std::string named;     // on standard error
        int exit_code;
        std::string keys;  // once the door is done
    };
    const fifo_case cases[] = {
        {"\"$PORTICO_DROPFILE\"", "node0/DOOR.SYS", 99, ""},
        {"DOOR.SYS", "DOOR.SYS", 50, "Q\r"},
    };
    for (const fifo_case& c : cases) {
        SCOPED_TRACE(c.replaced);
        board.write_door_sys({.port = "COM0:", .node = ""});
        board.write_menu({.doors = {{"doors/fifo.sh", "",
                                     "rm " + c.replaced + " && mkfifo " + c.replaced + "\n"}}});
        fixtures::pty_console console(options());
        ASSERT_TRUE(
            console.wait_until([&] { return shows(console, "Enter the Door to open"); }, 10000))
            << console.screen_text();
        console.type("1\r");
        if (!c.keys.empty()) {
            // The menu again once the door has made its FIFO: a fresh prompt, nothing typed.
            ASSERT_TRUE(console.wait_until(
                [&] {
                    struct stat st {};
                    return ::stat(board.at(c.named).c_str(), &st) == 0 && S_ISFIFO(st.st_mode) &&
                           !shows(console, "Opening door") &&
                           console.row_text(23).ends_with("(Q)uit,(G)oodbye?");
                },
                10000))
                << console.screen_text();
            console.type(c.keys);
        }
        const steady::time_point typed = steady::now();
        EXPECT_EQ(console.wait_exit(10000), c.exit_code) << console.screen_text();
        EXPECT_LT(steady::now() - typed, std::chrono::seconds(5));
        const std::string errors = board.read("stderr.txt");
        EXPECT_NE(errors.find(board.at(c.named)), npos) << errors;
        EXPECT_NE(errors.find(": not a regular file\n"), npos) << errors;
        struct stat st {};
        ASSERT_EQ(::stat(board.at(c.named).c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));  // left as the door made it
        std::remove(board.at(c.named).c_str());
    }
}

// The host's SIGTERM at each point of a visit: at once, during the title, at the menu, and
// in the operator's pause after a fatal error. The visit is gone within five seconds.
TEST_F(BlockingFiles, SigtermEndsTheVisitWherever) {
    struct point_case {
        std::string at;  // the console shows this first; empty: at once
        bool fatal;      // the configuration is a FIFO
    };
    const point_case cases[] = {
        {"", false},
        {"the title", false},
        {"Enter the Door to open", false},
        {"(15 second delay)", true},
    };
    for (const point_case& c : cases) {
        SCOPED_TRACE(c.at.empty() ? "at once" : c.at);
        board.write_menu();
        if (c.fatal) make_fifo("PORTICO.CFG");
        fixtures::pty_console console(options());
        if (!c.at.empty()) {
            ASSERT_TRUE(console.wait_until([&] { return shows(console, c.at); }, 10000))
                << console.screen_text();
        }
        const steady::time_point signalled = steady::now();
        console.send_signal(SIGTERM);
        console.wait_exit(10000);
        EXPECT_FALSE(console.running());
        EXPECT_LT(steady::now() - signalled, std::chrono::seconds(5)) << console.screen_text();
        std::remove(board.at("PORTICO.CFG").c_str());
    }
}

}  // namespace
