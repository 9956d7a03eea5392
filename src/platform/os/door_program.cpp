#include "platform/os/door_program.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include "platform/os/checked_number.h"

extern char** environ;

namespace platform {

namespace {

// The signals this program ignores or handles for itself are the door's to handle: an
// ignored signal would stay ignored across exec.
constexpr int door_signals[] = {SIGINT,  SIGQUIT, SIGPIPE, SIGTTOU, SIGTTIN,
                                SIGTSTP, SIGHUP,  SIGTERM, SIGWINCH};

// What the child tells through its pipe when the exec failed.
constexpr char exec_not_found = 'N';
constexpr char exec_refused = 'X';

constexpr int shell_not_found = 127;  // what a shell exits with for a command it cannot find
constexpr int shell_not_executable = 126;

// Up to `most` bytes from the start of the file (none when it cannot be read). Read
// without a stream: the streams' locale, set up at their first use, would make the
// program resident for a good part of the C++ library's pages.
std::string file_start(const std::string& path, std::size_t most) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buf[4096];
    while (bytes.size() < most) {
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, most - bytes.size()));
        if (n <= 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// A program rather than a script: an ELF header, or a NUL among its first bytes. Given to
// /bin/sh, it would only make the shell's syntax errors.
bool binary_file(const std::string& path) {
    const std::string bytes = file_start(path, 512);
    return bytes.starts_with(
               "\x7f"
               "ELF") ||
           bytes.find('\0') != std::string_view::npos;
}

std::vector<std::string> door_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& x : extra) replaced = replaced || x.starts_with(name);
        if (!replaced) env.emplace_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// In the forked child: only async-signal-safe calls. Never returns.
[[noreturn]] void become_door(const char* path, bool direct, char* const envp[],
                              const char* terminal, int report) {
    ::setsid();
    const int tty = ::open(terminal, O_RDWR);  // the session's controlling terminal now
    if (tty < 0) ::_exit(shell_not_executable);
    ::ioctl(tty, TIOCSCTTY, 0);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(tty, fd);
    if (tty > 2) ::close(tty);
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);  // the report pipe goes with the exec
    for (int sig : door_signals) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    char* const argv[] = {const_cast<char*>(path), nullptr};
    if (direct) ::execve(path, argv, envp);
    if (!direct || errno == ENOEXEC) {  // a script without #!, or without execute bits
        char* const shell_argv[] = {const_cast<char*>("sh"), const_cast<char*>(path), nullptr};
        ::execve("/bin/sh", shell_argv, envp);
    }
    const char why = errno == ENOENT ? exec_not_found : exec_refused;
    [[maybe_unused]] ssize_t n = ::write(report, &why, 1);
    ::_exit(shell_not_found);
}

bool open_pty(door_size size, int& master, std::string& terminal) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    char name[128] = {};
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, name, sizeof name) != 0) {
        if (master >= 0) ::close(master);
        master = -1;
        return false;
    }
    terminal = name;
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(size.rows);
    ws.ws_col = static_cast<unsigned short>(size.cols);
    ::ioctl(master, TIOCSWINSZ, &ws);
    return true;
}

door_outcome outcome_of(int status) {
    if (WIFSIGNALED(status)) return {door_end::signalled, WTERMSIG(status)};
    const int code = WEXITSTATUS(status);
    if (code == shell_not_found) return {door_end::not_found, code};
    if (code == shell_not_executable) return {door_end::not_executable, code};
    return {door_end::exited, code};
}

// The children of a process, as the system lists them thread by thread.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> found;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = ::opendir(tasks.c_str());
    if (!d) return found;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        // Numbers apart by blanks; a list longer than this holds more children than any
        // door leaves.
        const std::string list = file_start(tasks + "/" + e->d_name + "/children", 1 << 16);
        for (std::size_t at = 0; at < list.size();) {
            const std::size_t end = std::min(list.find_first_of(" \n", at), list.size());
            if (std::optional<pid_t> child = parse_number<pid_t>(list.substr(at, end - at)))
                found.push_back(*child);
            at = end + 1;
        }
    }
    ::closedir(d);
    return found;
}

// What the door left running: every process below the program while the door runs. The
// program takes in the door's orphans as their subreaper, so a process that left the
// door's session (setsid) or group is found as well as one that stayed.
std::vector<pid_t> door_leftovers(const door_process& door) {
    std::vector<pid_t> found = children_of(::getpid());
    for (std::size_t i = 0; i < found.size(); ++i)
        for (pid_t child : children_of(found[i])) found.push_back(child);
    std::erase(found, door.pid);
    return found;
}

// The orphans taken in are this program's children: reaped once they end.
void reap_leftovers(const door_process& door) {
    int status = 0;
    for (pid_t p : children_of(::getpid()))
        if (p != door.pid) ::waitpid(p, &status, WNOHANG);
}

void signal_door(const door_process& door, int sig) {
    if (!door.finished) ::kill(door.pid, sig);
    ::kill(-door.pid, sig);
    for (pid_t p : door_leftovers(door)) ::kill(p, sig);
}

void close_door(door_process& door) {
    if (door.master >= 0) ::close(door.master);
    if (door.exited >= 0) ::close(door.exited);
    door.master = door.exited = -1;
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace

bool start_door(std::string_view path, const std::vector<std::string>& env, door_size size,
                door_process& door) {
    door = door_process{};
    // A name without a slash would be looked for on PATH by the shell.
    std::string program(path);
    if (program.find('/') == std::string::npos) program = "./" + program;
    struct stat st {};
    const bool found = ::stat(program.c_str(), &st) == 0;
    const bool direct = found && ::access(program.c_str(), X_OK) == 0;
    if (!found || !S_ISREG(st.st_mode) || (!direct && binary_file(program))) {
        door.outcome = {found ? door_end::not_executable : door_end::not_found, 0};
        return false;
    }
    std::vector<std::string> strings = door_environment(env);
    std::vector<char*> envp;
    for (std::string& e : strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    int report[2];
    if (!open_pty(size, door.master, door.terminal)) return false;
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    if (::pipe2(report, O_CLOEXEC) != 0) {
        close_door(door);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid == 0)
        become_door(program.c_str(), direct, envp.data(), door.terminal.c_str(), report[1]);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        close_door(door);
        return false;
    }
    door.pid = pid;
    // Readable once the child has ended (the C library's wrapper is not declared for C++).
    door.exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    char why = 0;
    ssize_t n;
    do n = ::read(report[0], &why, 1);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == 1) {  // the exec failed: nothing of the door runs
        end_door(door, 0);
        door.outcome = {why == exec_not_found ? door_end::not_found : door_end::not_executable, 0};
        return false;
    }
    return true;
}

bool door_finished(door_process& door) {
    if (door.finished || door.pid <= 0) return true;
    int status = 0;
    const pid_t r = ::waitpid(door.pid, &status, WNOHANG);
    if (r == door.pid) {
        door.finished = true;
        door.outcome = outcome_of(status);
    } else if (r < 0 && errno == ECHILD) {
        door.finished = true;
    }
    return door.finished;
}

void end_door(door_process& door, int patience_ms) {
    if (door.pid <= 0) return close_door(door);
    signal_door(door, SIGHUP);
    signal_door(door, SIGCONT);  // a stopped process takes its hang-up too
    for (int waited = 0; waited < patience_ms; waited += 20) {
        reap_leftovers(door);
        if (door_finished(door) && door_leftovers(door).empty()) break;
        ::usleep(20'000);
    }
    signal_door(door, SIGKILL);
    if (!door.finished) {
        int status = 0;
        if (::waitpid(door.pid, &status, 0) == door.pid) door.outcome = outcome_of(status);
        door.finished = true;
    }
    for (int tries = 0; tries < 50 && !door_leftovers(door).empty(); ++tries) {
        reap_leftovers(door);
        ::usleep(1000);
    }
    close_door(door);
}

std::string door_directory(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot make " + path + ": " + std::strerror(errno);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return path + " is no directory";
    if (st.st_uid != ::geteuid()) return path + " is not this user's";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return path + " may be written by others";
    return {};
}

void remove_door_directory(const std::string& path) { ::rmdir(path.c_str()); }

std::string door_outcome_text(const door_outcome& outcome) {
    switch (outcome.how) {
        case door_end::exited: return "exit " + std::to_string(outcome.code);
        case door_end::signalled:
            return "killed by signal " + std::to_string(outcome.code) + " (" +
                   ::strsignal(outcome.code) + ")";
        case door_end::not_found: return "not found";
        case door_end::not_executable: return "not executable";
        case door_end::not_started: break;
    }
    return "not started";
}

}  // namespace platform
