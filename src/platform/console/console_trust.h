// Whom the console sockets trust. A visit's screen, and the keys typed at it, pass only
// between a visit and a terminal of the same user (or root), through a run directory that
// nobody else can change: another user's fake visit would get the sysop's keystrokes, and
// another user's terminal the caller's screen. The visit's server, `portico --attach` and
// every other client of the sockets check with these, and go no further when one gives a
// reason: what is wrong with the thing checked, said of it ("belongs to user 1001"), so that
// a message can name it first.
#pragma once

#include <string>

namespace platform {

// This process's user, or root.
bool trusted_user(unsigned uid);
// Why the run directory may not hold console sockets, empty when it may: it must be a
// directory itself (not a link to one), belong to this user or root, and be writable by
// nobody else; or, when others may write to it, be sticky (as /tmp is), where nobody can
// remove or rename a socket that is not theirs, so that each socket's owner tells. A
// directory that does not exist gives no reason: nothing answers in it.
std::string run_dir_refusal(const std::string& dir);
// Why the console socket at path may not be trusted, empty when it may: it must be a socket
// of this user or root. Nothing at path gives no reason: nothing answers there.
std::string socket_file_refusal(const std::string& path);
// Why what is at the other end of a connected console socket may not be trusted, empty
// when it may: its process (SO_PEERCRED) must be this user's or root's. Asked before
// anything is sent to it or taken from it.
std::string peer_refusal(int fd);

}  // namespace platform
