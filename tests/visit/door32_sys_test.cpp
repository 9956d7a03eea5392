// DOOR32.SYS in: the caller state, and the caller's line that the type and handle give.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "caller/time_accounting.h"
#include "fixtures/drop_file_samples.h"
#include "fixtures/pty_pair.h"
#include "platform/line/serial_line.h"
#include "platform/os/descriptors.h"
#include "visit/door32_sys.h"
#include "visit/drop_fault_log.h"

using namespace caller;
using fixtures::joined;
using fixtures::lines;

namespace {

// Reads DOOR32.SYS into the caller state and checks which line the caller is given. The file is
// never written back, so the fixture gets no writer. A type and handle become either the name of a
// line or "stdio", with a reason where the handle is refused. The handle is judged against the
// descriptors noted at the start, so note_inherited_descriptors() must run after a test has opened
// what it hands over and before the line is looked up.
class Door32Sys : public fixtures::drop_file_test {
  protected:
    Door32Sys() : drop_file_test({"DOOR32.SYS", visit::read_door32_sys, nullptr}) {}
    // The open line and COMLINK belong to the process, not to the test. Left set, COMLINK would
    // outrank the file's own line in the tests that follow.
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
    // Emulation 0 alone means no colour. Above 1440 the value is divided by 60 and rounded down:
    // 1441 gives 24 and 2700 gives 45. 99999999 would give 1666666, so it is held at 32767, the
    // most a signed 16-bit number takes.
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

// Only what the host handed over, open when the program started, is a line: a terminal or
// a connected stream socket.
TEST_F(Door32Sys, TheLineFromTypeAndHandle) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    fixtures::pty_pair pty;
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un unnamed{AF_UNIX, {}};  // the kernel names it
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&unnamed), sizeof(sa_family_t)),
              0);
    ASSERT_EQ(::listen(listening, 1), 0);
    const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int unconnected = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Both copies must be open when the descriptors are noted: one is to have its number taken by
    // a new socket, the other is to stay closed.
    const int reused = ::dup(sv[0]), closed = ::dup(sv[0]);
    ASSERT_GE(closed, 0);
    platform::note_inherited_descriptors();  // as the program starts, handed these
    ::close(reused);
    // Opened by the program itself (its console, a socket of its own), at a number closed
    // since the start or at a new one.
    int late[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, late), 0);
    // The system hands out the lowest free number, so late[0] gets the one just given up. It must
    // still be refused, which shows that a number noted at the start is not enough. The other copy
    // is closed only after this, so that neither new socket can take its number.
    ASSERT_EQ(late[0], reused);
    ::close(closed);
    const auto n = [](int fd) { return std::to_string(fd); };
    const std::string sock = n(sv[0]), tty = n(pty.slave());
    struct line_case {
        std::string type, handle, line, refusal;
    };
    // Type 2 puts "telnet:" before the name. 0, -1 and an empty handle mean standard input and
    // output and are no refusal, while a handle that fails falls back to "stdio" with its reason.
    // 99999999999 does not fit a 32-bit int and must count as no number, not wrap round to some
    // other descriptor.
    const line_case cases[] = {
        {"2", sock, "telnet:fd:" + sock, ""},
        {"1", sock, "fd:" + sock, ""},
        {"0", sock, "fd:" + sock, ""},  // "local", and yet the socket is live
        {"1", tty, "fd:" + tty, ""},
        {"2", " " + sock + " ", "telnet:fd:" + sock, ""},
        {"2", "0", "stdio", ""},  // what hosts write for standard input and output
        {"2", "-1", "stdio", ""},
        {"0", "-1", "stdio", ""},
        {"0", "", "stdio", ""},
        {"2", n(pipe_fds[0]), "stdio", "it is neither a socket nor a terminal"},
        {"2", n(listening), "stdio", "it is a listening socket"},
        {"2", n(udp), "stdio", "it is no stream socket"},
        {"2", n(unconnected), "stdio", "it is not connected"},
        {"2", n(closed), "stdio", "it is closed"},
        {"2", n(late[0]), "stdio", "it was not open at the start"},
        {"2", n(late[1]), "stdio", "it was not open at the start"},
        {"2", "999", "stdio", "it was not open at the start"},
        {"2", "abc", "stdio", "it is no number"},
        {"2", "99999999999", "stdio", "it is no number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + " " + c.handle);
        const visit::door32_line line = visit::door32_line_of(c.type, c.handle);
        EXPECT_EQ(line.name, c.line);
        EXPECT_EQ(line.refusal, c.refusal);
    }
    // The two copies are not in the list: one number is late[0]'s by now, and the other is closed
    // already.
    for (int fd :
         {sv[0], sv[1], pipe_fds[0], pipe_fds[1], listening, udp, unconnected, late[0], late[1]})
        ::close(fd);
}

TEST_F(Door32Sys, TheFilesLineIsOpenedUnlessComlinkNamesOne) {
    int sv[2], other[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, other), 0);
    // Without this, sv[1] and other[1] would be refused as not open at the start.
    platform::note_inherited_descriptors();
    lines l = samples::door32_sys();
    l[0] = "1";
    l[1] = std::to_string(sv[1]);
    ::unsetenv("COMLINK");
    read(joined(l));
    ASSERT_TRUE(platform::line_open());
    EXPECT_EQ(platform::line_in_fd, sv[1]);
    platform::line_close();

    ::setenv("COMLINK", ("fd:" + std::to_string(other[1])).c_str(), 1);
    // The file still names sv[1], so finding other[1] open shows that COMLINK goes first.
    read(joined(l));
    ASSERT_TRUE(platform::line_open());
    EXPECT_EQ(platform::line_in_fd, other[1]);
    for (int fd : {sv[0], sv[1], other[0], other[1]}) ::close(fd);
}

}  // namespace
