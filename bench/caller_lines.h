// The kinds of line a caller reaches a node on, made in pairs for the benchmarks: the
// program's end and the caller's end of a socketpair, a pty or a TCP connection on
// 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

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
