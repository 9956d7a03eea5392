#include "platform/command_interpreter.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/waits.h"

extern char** environ;

namespace platform {

namespace {

// The signals this program ignores (break keys, a vanished peer) are the shell's to
// handle: an ignored signal would stay ignored across exec.
constexpr int restored_signals[] = {SIGINT, SIGQUIT, SIGPIPE};
// A shell that a hang-up does not end is killed after this long.
constexpr int shell_hang_up_ms = 1000;

pid_t spawn(std::string& name) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Never the caller's line, which may be this program's standard input and output or
    // a descriptor it was handed: the shell has the console and nothing else.
    for (int fd = 0; fd <= 2; ++fd) {
        if (console_attached())
            posix_spawn_file_actions_adddup2(&actions, console_fd, fd);
        else
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : restored_signals)
        sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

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

}  // namespace

bool run_command_interpreter(std::string_view program) {
    std::string name(program.empty() ? get_env("SHELL") : std::string(program));
    if (name.empty()) return false;
    // Like any wait, the shell first lets batched output out: the caller is told before.
    wait_for_input(monotonic_ms());
    console_lend();
    pid_t pid = spawn(name);
    if (pid > 0) wait_for_child(pid, hang_up_shell);
    console_take_back();
    return pid > 0;
}

}  // namespace platform
