#include "platform/dos/command_interpreter.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/console/console.h"
#include "platform/console/console_server.h"
#include "platform/os/child_process.h"
#include "platform/os/clock.h"
#include "platform/os/process.h"
#include "platform/os/waits.h"

extern char** environ;

namespace platform {

namespace {

// The signals this program ignores (break keys, a vanished peer) are the shell's to
// handle: an ignored signal would stay ignored across exec.
constexpr int restored_signals[] = {SIGINT, SIGQUIT, SIGPIPE};
// A shell that a hang-up does not end is killed after this long.
constexpr int shell_hang_up_ms = 1000;

// The shell's terminal: the console's descriptor, or a pty's slave that becomes the
// controlling terminal of a session of the shell's own.
struct shell_terminal {
    int fd = -1;
    std::string pty_slave;
};

pid_t spawn(std::string& name, const shell_terminal& terminal) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Never the caller's line, which may be this program's standard input and output or
    // a descriptor it was handed: the shell has its terminal and nothing else.
    if (!terminal.pty_slave.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, terminal.pty_slave.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, 0, 1);
        posix_spawn_file_actions_adddup2(&actions, 0, 2);
    } else {
        for (int fd = 0; fd <= 2; ++fd) {
            if (terminal.fd >= 0)
                posix_spawn_file_actions_adddup2(&actions, terminal.fd, fd);
            else
                posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
        }
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : restored_signals) sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (!terminal.pty_slave.empty()) flags |= POSIX_SPAWN_SETSID;  // the pty its own terminal
    posix_spawnattr_setflags(&attr, flags);

    char* argv[] = {name.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawnp(&pid, name.c_str(), &actions, &attr, argv, environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The host's end signal while the shell runs: the shell is hung up as a terminal hang-up
// would, so that the visit can end and the caller's data be written back in time.
void hang_up_shell(pid_t pid) { end_child(pid, false, SIGHUP, shell_hang_up_ms); }

// The shell on a new pty, whose master goes to the attached terminal's client: it passes
// the sysop's keys in and the shell's output out, as a terminal multiplexer does.
bool run_on_attached(std::string& name, int slot) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char slave[128] = {};
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, slave, sizeof slave) != 0) {
        if (master >= 0) ::close(master);
        return false;
    }
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(terminal_rows(slot) > 0 ? terminal_rows(slot) : 25);
    ws.ws_col = static_cast<unsigned short>(terminal_cols(slot) > 0 ? terminal_cols(slot) : 80);
    ::ioctl(master, TIOCSWINSZ, &ws);
    // The shell has the slave open before the client gets the master, which would read a
    // hang-up from a pty that nobody holds yet.
    const pid_t pid = spawn(name, {-1, slave});
    const bool lent = pid > 0 && lend_terminal(slot, master);
    // The client holds the master now; the shell hangs up when it lets go of it.
    ::close(master);
    if (lent)
        wait_for_child(pid, hang_up_shell);
    else if (pid > 0)
        hang_up_shell(pid);
    take_terminal_back(slot);
    return pid > 0;
}

}  // namespace

bool run_command_interpreter(std::string_view program) {
    std::string name(program.empty() ? get_env("SHELL") : std::string(program));
    if (name.empty()) return false;
    // Like any wait, the shell first lets batched output out: the caller is told before.
    wait_for_input(monotonic_ms());
    const int attached = typing_terminal();
    if (attached >= 0) return run_on_attached(name, attached);
    console_lend();
    pid_t pid = spawn(name, {console_attached() ? console_fd : -1, {}});
    if (pid > 0) wait_for_child(pid, hang_up_shell);
    console_take_back();
    return pid > 0;
}

}  // namespace platform
