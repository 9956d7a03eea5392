// platform/os: the process's own Linux services (the clock and the waits, the command line,
// environment and exit hooks, signals, descriptors, child processes and the doors run as
// children, checked numbers). The lowest part of the platform: it includes nothing of the
// project but its own headers, and knows nothing of lines, screens or DOS.
//
// The process: command line, environment, current directory, exit code and exit hooks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Records the command line (the program name is not counted as an argument), the
// descriptors the process was started with, and the wall clock the visit's time counts from.
void start_process(int argc, char** argv);
void set_command_line(std::vector<std::string> args);
int arg_count();
// Argument i, counted from 1; empty beyond the last.
std::string arg(int i);

// The value of an environment variable, empty when unset.
std::string get_env(std::string_view name);

// The current directory of the process, as a host path.
std::string current_directory();

// The directory of the program's own file, as a host path (empty when it cannot be told).
std::string program_directory();
// The process becomes the program at path, run with args (args[0] its name); returns only
// when it could not, with errno's value.
int replace_process(const std::string& path, const std::vector<std::string>& args);
// This machine's host name (the kernel's node name), and this process's number.
std::string machine_name();
int process_id();

// Largest block the program's heap could still hand out, in bytes.
std::size_t heap_max_avail();

inline int ending_code = 0;  // the code exit_process ends with, for its hooks

// Hooks run once, newest first, whenever the process ends through exit_process (the local
// console and the caller's line are restored there).
void add_exit_hook(void (*hook)());
[[noreturn]] void exit_process(int code);

}  // namespace platform
