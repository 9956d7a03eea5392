// Notes for whoever started the program go to standard error, but never to the caller,
// also before the caller's line is open, when standard error is the file it will be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fixtures/caller_line.h"
#include "fixtures/pty_pair.h"
#include "platform/line/host_note.h"
#include "platform/line/serial_line.h"

namespace {

// Standard error pointed at fd for the length of a test, then given back.
class StderrAt {
  public:
    explicit StderrAt(int fd) : saved_(::dup(STDERR_FILENO)) { ::dup2(fd, STDERR_FILENO); }
    ~StderrAt() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }

  private:
    int saved_;
};

// Whether a note is kept with standard error at fd.
bool kept_with_stderr_at(int fd) {
    platform::init_host_note();
    StderrAt redirect(fd);
    platform::note_for_host("DOORS.LST: No such file or directory");
    return !platform::host_note.empty();
}

TEST(HostNote, GoesToStandardErrorUnlessThatIsTheCallersLine) {
    fixtures::caller_line line;
    ::setenv("COMLINK", ("fd:" + std::to_string(line.program_fd())).c_str(), 1);
    ASSERT_TRUE(platform::line_open());
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    EXPECT_TRUE(kept_with_stderr_at(null));
    // The program's name first, as the shell names it.
    EXPECT_EQ(platform::host_note, "test_platform: DOORS.LST: No such file or directory\n");
    EXPECT_FALSE(kept_with_stderr_at(line.program_fd()));
    platform::line_close();
    ::close(null);
    ::unsetenv("COMLINK");
    platform::init_host_note();
}

TEST(HostNote, BeforeTheLineOpensTheLineItWillBeCounts) {
    fixtures::caller_line socket;
    fixtures::pty_pair pty;
    // The pty's device opened anew: another descriptor, the same terminal.
    int terminal = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    struct named_case {
        std::string comlink;
        int stderr_fd;
        bool expected;  // a caller may come on it
        bool kept;
    };
    const std::string socket_line = "fd:" + std::to_string(socket.program_fd());
    const named_case cases[] = {
        {socket_line, socket.program_fd(), true, false},
        {"telnet:" + socket_line, socket.program_fd(), true, false},
        {socket_line, null, true, true},
        {pty.slave_path(), terminal, true, false},
        {pty.slave_path(), null, true, true},
        {"listen:127.0.0.1:0", socket.program_fd(), true, true},
        // A caller at the console: no line is opened, standard error is the sysop's.
        {socket_line, socket.program_fd(), false, true},
    };
    for (const named_case& c : cases) {
        SCOPED_TRACE(c.comlink + (c.expected ? "" : ", no caller on a line"));
        ::setenv("COMLINK", c.comlink.c_str(), 1);
        platform::line_expected = c.expected;
        EXPECT_EQ(kept_with_stderr_at(c.stderr_fd), c.kept);
    }
    platform::line_expected = true;
    ::unsetenv("COMLINK");
    ::close(terminal);
    ::close(null);
    platform::init_host_note();
}

}  // namespace
