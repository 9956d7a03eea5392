// The kinds of line a caller reaches a node on, made in pairs for the benchmarks: the
// program's end and the caller's end of a socketpair, a pty or a TCP connection on
// 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <string>

enum line_kind : int { socketpair_line = 0, pty_line = 1, tcp_line = 2 };

inline const char* line_name(int kind) {
    return kind == pty_line ? "pty" : kind == tcp_line ? "TCP connection" : "socketpair";
}

struct line_pair {
    int program = -1, caller = -1;
};

// A connected TCP pair on 127.0.0.1; -1 on both sides when it cannot be made.
inline line_pair open_tcp() {
    line_pair l;
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (listener >= 0) ::close(listener);
        return l;
    }
    l.caller = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(l.caller, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
        l.program = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    return l;
}

inline line_pair open_line(int kind) {
    line_pair l;
    if (kind == pty_line) {
        ::openpty(&l.caller, &l.program, nullptr, nullptr, nullptr);
    } else if (kind == tcp_line) {
        l = open_tcp();
    } else {
        int sv[2];
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
        l.program = sv[0];
        l.caller = sv[1];
    }
    return l;
}

// The pty as cat's terminal would be: raw, so the bytes pass as they are.
inline void make_raw(int fd) {
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
}

inline void close_line(line_pair& l) {
    if (l.program >= 0) ::close(l.program);
    if (l.caller >= 0) ::close(l.caller);
    l = {};
}

// Reads the caller's end until `bytes` arrived; false when the line went quiet for five
// seconds before.
inline bool drain(int fd, std::size_t bytes) {
    char buf[65536];
    std::size_t got = 0;
    while (got < bytes) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got >= bytes;
}

// cat of the file with its standard output on the descriptor: its pid.
inline pid_t start_cat_onto(int fd, const std::string& file) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fd, STDOUT_FILENO);
        ::execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}
