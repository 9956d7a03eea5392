// examples/hello-door built against the installed Wicket (libwicket.so and libwicket.a
// through find_package, libwicket.so through pkg-config), run as a host runs a door: the
// caller on its pty, a DOOR.SYS, and what it leaves behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "fixtures/pty_console.h"
#include "fixtures/test_board.h"

namespace {

namespace fs = std::filesystem;

// The door's builds, from HELLO_DOOR_BINARIES (blank-separated).
std::vector<std::string> door_builds() {
    const char* list = std::getenv("HELLO_DOOR_BINARIES");
    std::vector<std::string> builds;
    std::istringstream words(list ? list : "");
    for (std::string b; words >> b;) builds.push_back(b);
    return builds;
}

class HelloDoor : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(door_builds().size(), 3u) << "ctest builds them (hello_door_builds)";
        fs::copy_file(fs::path(HELLO_DOOR_SOURCE) / "HELLO", board.at("HELLO"));
    }
    fixtures::run_options start(const std::string& binary) const {
        fixtures::run_options o = board.start({"NONE", "DOOR.SYS"});
        o.binary = binary;
        return o;
    }
    bool shows(const fixtures::pty_console& c, std::string_view text) const {
        return c.screen_text().find(text) != std::string::npos;
    }

    fixtures::test_board board;
};

TEST_F(HelloDoor, GreetsShowsAsksLogsAndWritesTheDropFileBack) {
    // A remote caller on the door's pty, whose name holds a macro that must stay as it is.
    const samples::door_sys_caller caller{.port = "COM1:", .node = "1", .name = "JOHN $SYSOP$ DOE"};
    for (const std::string& binary : door_builds()) {
        SCOPED_TRACE(binary);
        board.write_door_sys(caller);
        const fixtures::lines written = samples::door_sys(caller);
        fs::last_write_time(board.at("DOOR.SYS"),
                            fs::file_time_type::clock::now() - std::chrono::hours(24));
        std::remove(board.at("HELLO.LOG").c_str());

        fixtures::pty_console door(start(binary));
        ASSERT_TRUE(
            door.wait_until([&] { return shows(door, "What brings you here today?"); }, 15000))
            << door.screen_text();
        EXPECT_TRUE(shows(door, "Hello, JOHN $SYSOP$ DOE!")) << door.screen_text();
        EXPECT_TRUE(shows(door, "Welcome to the hello door, JOHN.")) << door.screen_text();
        EXPECT_TRUE(shows(door, "minutes left today.")) << door.screen_text();
        door.type("the games @X4F $NAME$\r");
        EXPECT_EQ(door.wait_exit(15000), 50) << door.screen_text();  // the caller's level
        EXPECT_TRUE(shows(door, "Thank you. You have ")) << door.screen_text();

        EXPECT_EQ(board.read("HELLO.LOG"), fixtures::log_line("Hello door: the games @X4F $NAME$"));
        // Written back: every line as the host wrote it but the minutes left, which may have
        // lost one while the door ran.
        fixtures::lines back = fixtures::split(board.read("DOOR.SYS"));
        ASSERT_EQ(back.size(), written.size());
        EXPECT_TRUE(back[18] == "60" || back[18] == "59") << back[18];
        back[18] = written[18];
        EXPECT_EQ(back, written);
        EXPECT_GT(fs::last_write_time(board.at("DOOR.SYS")),
                  fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
}

TEST_F(HelloDoor, CallerWhoHangsUpAtThePromptIsLetGoAndWrittenBack) {
    for (const std::string& binary : door_builds()) {
        SCOPED_TRACE(binary);
        board.write_door_sys({.port = "COM1:", .node = "1"});
        std::remove(board.at("HELLO.LOG").c_str());
        fs::last_write_time(board.at("DOOR.SYS"),
                            fs::file_time_type::clock::now() - std::chrono::hours(24));
        fixtures::pty_console door(start(binary));
        ASSERT_TRUE(
            door.wait_until([&] { return shows(door, "What brings you here today?"); }, 15000))
            << door.screen_text();
        const auto hung_up = std::chrono::steady_clock::now();
        door.hang_up();
        EXPECT_EQ(door.wait_exit(15000), 50);
        EXPECT_LT(std::chrono::steady_clock::now() - hung_up, std::chrono::seconds(5));
        // The loss is logged, and no answer.
        EXPECT_EQ(board.read("HELLO.LOG"), fixtures::log_entry("Carrier Lost ..."));
        EXPECT_GT(fs::last_write_time(board.at("DOOR.SYS")),
                  fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
}

TEST_F(HelloDoor, DropFileThatCannotBeReadEndsTheDoorAt99) {
    for (const std::string& binary : door_builds()) {
        SCOPED_TRACE(binary);
        fixtures::run_options o = start(binary);
        o.stderr_path = board.at("stderr.txt");
        fixtures::run_result r = fixtures::run_portico(o);
        EXPECT_EQ(r.exit_code, 99) << r.output;
        // Named as the door is, with the file's full name for its sysop.
        EXPECT_EQ(board.read("stderr.txt"),
                  "hello-door: Can't read the drop file DOOR.SYS (DOS: File not found)\n"
                  "hello-door: DOOR.SYS (" +
                      board.at("DOOR.SYS") + ", in the working directory " + board.path() +
                      "): No such file or directory\n");
        EXPECT_FALSE(board.exists("HELLO.LOG"));
    }
}

}  // namespace
