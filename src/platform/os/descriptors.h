// What the descriptors a host hands the program are: whether a number it names is an open
// socket or terminal (a caller's line), and whether standard error is a file of its own.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The descriptor is open and is a socket or a terminal.
bool descriptor_is_line(int fd);
// Both descriptors are open on the same file (device, socket, pipe).
bool same_open_file(int a, int b);
// The descriptor is open on the file the path names (a terminal's device, say).
bool open_on_path(int fd, const std::string& path);
// Standard error is open and is not the file standard input or output is: a door on a
// host's pty or socket has all three on the caller's line, a host that keeps a log of its
// doors' errors gives standard error a file apart.
bool standard_error_apart();
// The text to standard error, as far as it takes it.
void write_standard_error(std::string_view text);

}  // namespace platform
