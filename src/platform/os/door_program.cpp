#include "platform/os/door_program.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "platform/os/child_process.h"
#include "platform/os/end_signals.h"

extern char** environ;

namespace platform {

namespace {

// The signals this program ignores or handles for itself are the door's to handle: an
// ignored signal would stay ignored across exec.
constexpr int door_signals[] = {SIGINT, SIGQUIT, SIGPIPE, SIGTTOU, SIGHUP, SIGTERM};

void pass_end_signal(pid_t pid) { end_child(pid, true, end_signal, door_hang_up_ms); }

// A terminal that hung up while the door had it: the kernel's SIGHUP went to the door's
// process group and to the session's leader, which need not be this program.
bool hung_up(int terminal) {
    pollfd p{terminal, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) != 0;
}

// In the forked child: only async-signal-safe calls. Never returns.
[[noreturn]] void start_door(const char* path, char* const argv[], char* const envp[], int line_fd,
                             int terminal) {
    ::setpgid(0, 0);
    if (terminal >= 0) give_foreground(terminal, ::getpid());
    for (int sig : door_signals) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (line_fd >= 0) {
        ::dup2(line_fd, STDIN_FILENO);
        ::dup2(line_fd, STDOUT_FILENO);
    }
    ::execve(path, argv, envp);
    if (errno == ENOEXEC || errno == EACCES) {  // a script without #! or without x bits
        char* const shell_argv[] = {const_cast<char*>("sh"), const_cast<char*>(path), nullptr};
        ::execve("/bin/sh", shell_argv, envp);
    }
    ::_exit(127);
}

}  // namespace

bool run_door_program(std::string_view path, std::string_view dropfile, int line_fd) {
    // A name without a slash would be looked for on PATH by the shell.
    std::string script(path);
    if (script.find('/') == std::string::npos) script = "./" + script;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 17) != "PORTICO_DROPFILE=") env.emplace_back(*e);
    env.push_back("PORTICO_DROPFILE=" + std::string(dropfile));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* const argv[] = {script.data(), nullptr};
    const int input = line_fd >= 0 ? line_fd : STDIN_FILENO;
    const int terminal = in_foreground(input) ? input : -1;

    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) start_door(script.c_str(), argv, envp.data(), line_fd, terminal);
    ::setpgid(pid, pid);  // also here, so that neither side races the other
    if (terminal >= 0) give_foreground(terminal, pid);
    wait_for_child(pid, pass_end_signal);
    if (terminal >= 0 && hung_up(terminal) && !end_signalled()) end_signal = SIGHUP;
    if (terminal >= 0) give_foreground(terminal, ::getpgrp());
    return true;
}

}  // namespace platform
