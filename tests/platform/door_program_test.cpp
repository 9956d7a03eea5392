// Doors run as children on a terminal of the program's own: how each ends is told, the
// terminal has the size it was given, and a door's session ends whole, what it left
// running in the background (setsid or not, deaf to SIGHUP or not) included.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include "fixtures/temp_dir.h"
#include "platform/os/door_program.h"

using namespace platform;

namespace {

class DoorProgram : public testing::Test {
  protected:
    std::string door(std::string_view name, std::string_view text, mode_t mode = 0755) {
        dir.write(name, text);
        ::chmod(dir.at(name).c_str(), mode);
        return dir.at(name);
    }
    // Everything the door writes until its terminal closes or it ends.
    std::string run(door_process& d) {
        std::string out;
        while (true) {
            pollfd p{d.master, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) break;
            char buf[4096];
            const ssize_t n = ::read(d.master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        end_door(d, door_hang_up_ms);
        return out;
    }
    fixtures::temp_dir dir;
};

bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t state = text.rfind(") ");
    return state != std::string::npos && text.at(state + 2) != 'Z';
}

TEST_F(DoorProgram, HowEachDoorEndsIsTold) {
    // A copy of a real program without its execute bits is not handed to /bin/sh.
    std::ifstream true_program("/bin/true", std::ios::binary);
    const std::string elf((std::istreambuf_iterator<char>(true_program)), {});
    struct end_case {
        const char* what;
        std::string path;
        bool starts;
        door_end how;
        int code;
        const char* text;
    };
    const end_case cases[] = {
        {"a script that ends well", door("ok.sh", "#!/bin/sh\nexit 0\n"), true, door_end::exited, 0,
         "exit 0"},
        {"one that fails", door("fail.sh", "#!/bin/sh\nexit 3\n"), true, door_end::exited, 3,
         "exit 3"},
        {"one without #! or execute bits runs with sh", door("plain.sh", "exit 4\n", 0644), true,
         door_end::exited, 4, "exit 4"},
        {"one that crashes", door("segv.sh", "#!/bin/sh\nkill -SEGV $$\n"), true,
         door_end::signalled, SIGSEGV, "killed by signal 11 (Segmentation fault)"},
        {"a missing one", dir.at("missing.sh"), false, door_end::not_found, 0, "not found"},
        {"one whose program is missing", door("gone.sh", "#!/bin/sh\nexec ./nothing-here\n"), true,
         door_end::not_found, 127, "not found"},
        {"a program without execute bits", door("prog", elf, 0644), false, door_end::not_executable,
         0, "not executable"},
        {"a directory", (::mkdir(dir.at("sub").c_str(), 0755), dir.at("sub")), false,
         door_end::not_executable, 0, "not executable"},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.what);
        door_process d;
        ASSERT_EQ(start_door(c.path, {}, {}, d), c.starts);
        if (c.starts) run(d);
        EXPECT_EQ(d.outcome.how, c.how);
        EXPECT_EQ(d.outcome.code, c.code);
        EXPECT_EQ(door_outcome_text(d.outcome), c.text);
        EXPECT_EQ(d.master, -1);
    }
}

TEST_F(DoorProgram, TheDoorHasItsTerminalItsSizeAndItsEnvironment) {
    door_process d;
    ASSERT_TRUE(start_door(
        door("tty.sh", "#!/bin/sh\nstty size\ntest -t 0 && test -t 2 && echo \"tty $WHO\"\n"),
        {"WHO=door"}, {30, 100}, d));
    const std::string out = run(d);
    EXPECT_NE(out.find("30 100"), std::string::npos) << out;
    EXPECT_NE(out.find("tty door"), std::string::npos) << out;
}

TEST_F(DoorProgram, WhatTheDoorLeftRunningEndsWithIt) {
    // Three leftovers: one in the door's group, one that called setsid and still holds
    // the terminal, one that ignores the hang-up.
    const std::string script =
        "#!/bin/sh\n"
        "sleep 300 & echo $! > " +
        dir.at("bg") +
        "\n"
        "setsid sleep 300 & echo $! > " +
        dir.at("setsid") +
        "\n"
        "(trap '' HUP; exec sleep 300) & echo $! > " +
        dir.at("deaf") +
        "\n"
        "exit 0\n";
    door_process d;
    ASSERT_TRUE(start_door(door("leave.sh", script), {}, {}, d));
    while (!door_finished(d)) ::usleep(10'000);
    end_door(d, 300);
    for (const char* name : {"bg", "setsid", "deaf"}) {
        SCOPED_TRACE(name);
        const pid_t pid = std::stoi(dir.read(name));
        // Not a child of ours: the system reaps it, shortly.
        for (int i = 0; i < 100 && alive(pid); ++i) ::usleep(10'000);
        EXPECT_FALSE(alive(pid));
    }
    EXPECT_EQ(d.outcome.how, door_end::exited);
}

TEST_F(DoorProgram, DoorDirectoryMustBeOwnAndClosed) {
    EXPECT_EQ(door_directory(dir.at("node1")), "");
    struct stat st {};
    ASSERT_EQ(::stat(dir.at("node1").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(door_directory(dir.at("node1")), "");  // again: as it is
    ::chmod(dir.at("node1").c_str(), 0777);
    EXPECT_NE(door_directory(dir.at("node1")).find("written by others"), std::string::npos);
    dir.write("file", "x");
    EXPECT_NE(door_directory(dir.at("file")).find("no directory"), std::string::npos);
    ::symlink(dir.at("node1").c_str(), dir.at("link").c_str());
    EXPECT_NE(door_directory(dir.at("link")).find("no directory"), std::string::npos);
    ::chmod(dir.at("node1").c_str(), 0700);
    remove_door_directory(dir.at("node1"));
    EXPECT_FALSE(dir.exists("node1"));
}

}  // namespace
