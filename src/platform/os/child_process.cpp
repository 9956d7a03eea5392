#include "platform/os/child_process.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/os/end_signals.h"

namespace platform {

bool child_reaped(pid_t pid) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
}

void wait_for_child(pid_t pid, void (*on_end)(pid_t)) {
    sigset_t ends, before;
    sigemptyset(&ends);
    sigaddset(&ends, SIGHUP);
    sigaddset(&ends, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &ends, &before);
    // Readable once the child has ended (the C library's wrapper is not declared for C++).
    const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    while (!child_reaped(pid)) {
        if (end_signalled()) {
            on_end(pid);
            break;
        }
        pollfd p{exited, POLLIN, 0};
        // Without a process descriptor the exit is looked for a few times a second.
        const timespec recheck{0, 250'000'000};
        ::ppoll(&p, exited >= 0 ? 1 : 0, exited >= 0 ? nullptr : &recheck, &before);
    }
    if (exited >= 0) ::close(exited);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void end_child(pid_t pid, bool group, int sig, int patience_ms) {
    const pid_t target = group ? -pid : pid;
    ::kill(target, sig);
    for (int waited = 0; waited < patience_ms; waited += 50) {
        if (child_reaped(pid)) {
            if (group) ::kill(target, SIGKILL);  // what the child left running in its group
            return;
        }
        ::usleep(50'000);
    }
    ::kill(target, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

bool in_foreground(int fd) { return ::isatty(fd) && ::tcgetpgrp(fd) == ::getpgrp(); }

void give_foreground(int fd, pid_t pgrp) {
    // From the background this would stop the process with SIGTTOU.
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &old);
    ::tcsetpgrp(fd, pgrp);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace platform
