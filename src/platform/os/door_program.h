// A door that the program runs while the caller waits (a shell script or a program on
// Linux): in the current directory, on a pseudo-terminal of the program's own that is the
// controlling terminal of a session of the door's own, standard input, output and error
// alike. The program relays that terminal to the caller's line, so the door never holds
// the line itself: what it leaves behind can neither read the caller's keys nor keep the
// caller connected, and the line's modes stay the program's.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A door whose session does not end on SIGHUP gets SIGKILL this long after it.
constexpr int door_hang_up_ms = 2000;

struct door_size {
    int rows = 25, cols = 80;
};

// How a door ended. A door that could not be run at all is not found or not executable,
// as is one whose shell says so (exit codes 127 and 126).
enum class door_end : std::uint8_t { exited, signalled, not_found, not_executable, not_started };

struct door_outcome {
    door_end how = door_end::not_started;
    int code = 0;  // the exit status, or the signal
};

struct door_process {
    pid_t pid = -1;         // the door: leader of its session and its process group
    int master = -1;        // the pty's side that the program relays, non-blocking
    int exited = -1;        // readable once the door has ended; -1 when the system has none
    std::string terminal;   // the pty's device, as the door has it open (/dev/pts/N)
    bool finished = false;  // the door's main process has ended and was reaped
    door_outcome outcome;
};

// Starts the program at `path` with `env` ("NAME=value") over this process's environment:
// itself when it is executable, a script without #! or without execute permission with
// /bin/sh; a binary without it is not executable. False when nothing runs (the outcome
// says why).
bool start_door(std::string_view path, const std::vector<std::string>& env, door_size size,
                door_process& door);
// Whether the door's main process has ended (reaped then, its outcome kept).
bool door_finished(door_process& door);
// The door's session ended whole: SIGHUP to its process group and to every process it left
// running (those that called setsid too, which the program takes in as their subreaper
// while the door runs), SIGKILL to those still there patience_ms later. All are reaped
// and the pty closed.
void end_door(door_process& door, int patience_ms);
// A directory of the program's own for a door's files, made (0700) when missing. One that
// is no directory, is another user's or may be written by others is refused: the reason,
// empty when it may be used.
std::string door_directory(const std::string& path);
// The directory removed, when the door left nothing in it.
void remove_door_directory(const std::string& path);
// Text for the log: "exit 3", "killed by signal 11 (Segmentation fault)", "not found" ...
std::string door_outcome_text(const door_outcome& outcome);

}  // namespace platform
