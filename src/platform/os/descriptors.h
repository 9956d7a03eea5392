// What the descriptors a host hands the program are: whether a number it names is a
// caller's line it handed over, and whether standard error is a file of its own.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Notes the descriptors open now, when the process starts: only those can be what a host
// handed over. Anything opened later (the console, a socket of the program's) is not.
void note_inherited_descriptors();
// Why the descriptor cannot be the caller's line that a host handed over, empty when it
// can: it must have been open at the start, and be a terminal or a connected stream socket
// (not one that listens, nor a datagram socket).
std::string handed_line_refusal(int fd);
// Both descriptors are open on the same file (device, socket, pipe).
bool same_open_file(int a, int b);
// The descriptor is open on the file the path names (a terminal's device, say).
bool open_on_path(int fd, const std::string& path);
// Standard error is open and is not the file standard input or output is: a door on a
// host's pty or socket has all three on the caller's line, a host that keeps a log of its
// doors' errors gives standard error a file apart.
bool standard_error_apart();
// The bytes to the descriptor, as far as it takes them (a write interrupted by a signal is
// made again); false when it took less than all.
bool write_all(int fd, std::string_view bytes);
// The text to standard error, as far as it takes it.
void write_standard_error(std::string_view text);

}  // namespace platform
