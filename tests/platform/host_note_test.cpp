// Notes for whoever started the program go to standard error, but never to the caller.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "fixtures/caller_line.h"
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

TEST(HostNote, GoesToStandardErrorUnlessThatIsTheCallersLine) {
    fixtures::caller_line line;
    ASSERT_TRUE(platform::line_open());
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    struct note_case {
        const char* where;
        int stderr_fd;
        bool kept;
    };
    const note_case cases[] = {{"elsewhere", null, true},
                               {"the caller's line", line.program_fd(), false}};
    for (const note_case& c : cases) {
        SCOPED_TRACE(c.where);
        platform::init_host_note();
        StderrAt redirect(c.stderr_fd);
        platform::note_for_host("portico: DOORS.LST: No such file or directory");
        EXPECT_EQ(platform::host_note,
                  c.kept ? "portico: DOORS.LST: No such file or directory\n" : "");
    }
    platform::line_close();
    ::close(null);
    platform::init_host_note();
}

}  // namespace
