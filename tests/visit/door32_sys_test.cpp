// DOOR32.SYS in: the caller state, and the caller's line that the type and handle give.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "caller/time_accounting.h"
#include "fixtures/drop_file_samples.h"
#include "fixtures/pty_pair.h"
#include "platform/line/serial_line.h"
#include "visit/door32_sys.h"
#include "visit/drop_fault_log.h"

using namespace caller;
using fixtures::joined;
using fixtures::lines;

namespace {

class Door32Sys : public fixtures::drop_file_test {
  protected:
    Door32Sys() : drop_file_test({"DOOR32.SYS", visit::read_door32_sys, nullptr}) {}
    void TearDown() override {
        platform::line_close();
        ::unsetenv("COMLINK");
        drop_file_test::TearDown();
    }
};

TEST_F(Door32Sys, CallerStateFromEveryLine) {
    read(joined(samples::door32_sys()));
    EXPECT_EQ(visit::drop_refusal, "");
    EXPECT_EQ(com_port, 1);  // a caller on the line
    EXPECT_EQ(baud_text, "57600");
    EXPECT_EQ(field_text(pcbsys.connect_speed), "57600");
    EXPECT_EQ(pcbsys.user_number, 42);
    EXPECT_EQ(caller_name, "John Q Public");
    EXPECT_EQ(first_name, "John");
    EXPECT_EQ(field_text(pcbsys.full_name), "John Q Public");
    EXPECT_EQ(user.security, 50);
    EXPECT_EQ(security_level, 50);
    EXPECT_EQ(minutes_left(), 45);
    EXPECT_EQ(pcbsys.logon_minute, 720);  // the visit begins now
    EXPECT_TRUE(graphics_on);
    EXPECT_EQ(pcbsys.node_number, 3);
    EXPECT_TRUE(network);
}

TEST_F(Door32Sys, EmulationAndMinutes) {
    struct case_ {
        std::string emulation, minutes;
        bool colour;
        int left;
    };
    for (const auto& c : {case_{"0", "45", false, 45},
                          {"2", "45", true, 45},
                          {"4", "1440", true, 1440},  // a day's minutes are minutes
                          {"1", "1441", true, 24},    // more are seconds
                          {"1", "2700", true, 45},
                          {" 1 ", "99999999", true, 32767}}) {
        SCOPED_TRACE(c.emulation + ", " + c.minutes);
        lines l = samples::door32_sys();
        l[9] = c.emulation;
        l[8] = c.minutes;
        read(joined(l));
        EXPECT_EQ(graphics_on, c.colour);
        EXPECT_EQ(minutes_left(), c.left);
    }
}

TEST_F(Door32Sys, TheLineFromTypeAndHandle) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    fixtures::pty_pair pty;
    std::string sock = std::to_string(sv[0]), tty = std::to_string(pty.slave());
    struct line_case {
        std::string type, handle, line;
    };
    const line_case cases[] = {
        {"2", sock, "telnet:fd:" + sock},
        {"1", sock, "fd:" + sock},
        {"0", sock, "fd:" + sock},  // "local", and yet the socket is live
        {"1", tty, "fd:" + tty},
        {"2", " " + sock + " ", "telnet:fd:" + sock},
        {"2", "0", "stdio"},
        {"2", "-1", "stdio"},
        {"0", "-1", "stdio"},
        {"2", std::to_string(pipe_fds[0]), "stdio"},  // a pipe is no caller's line
        {"2", "999", "stdio"},                        // nor a closed descriptor
        {"2", "abc", "stdio"},
        {"2", "99999999999", "stdio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + " " + c.handle);
        EXPECT_EQ(visit::door32_line_name(c.type, c.handle), c.line);
    }
    for (int fd : {sv[0], sv[1], pipe_fds[0], pipe_fds[1]}) ::close(fd);
}

TEST_F(Door32Sys, TheFilesLineIsOpenedUnlessComlinkNamesOne) {
    int sv[2], other[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, other), 0);
    lines l = samples::door32_sys();
    l[0] = "1";
    l[1] = std::to_string(sv[1]);
    ::unsetenv("COMLINK");
    read(joined(l));
    ASSERT_TRUE(platform::line_open());
    EXPECT_EQ(platform::line_in_fd, sv[1]);
    platform::line_close();

    ::setenv("COMLINK", ("fd:" + std::to_string(other[1])).c_str(), 1);
    read(joined(l));
    ASSERT_TRUE(platform::line_open());
    EXPECT_EQ(platform::line_in_fd, other[1]);
    for (int fd : {sv[0], sv[1], other[0], other[1]}) ::close(fd);
}

}  // namespace
