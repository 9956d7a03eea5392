// Programs the program runs as children while the visit waits for them (the sysop's
// shell, a door): the wait that the host's end signal cuts short, and the terminal's
// foreground handed to them and taken back.
#pragma once

#include <sys/types.h>

namespace platform {

// Whether the child has ended (it is reaped if so).
bool child_reaped(pid_t pid);
// Until the child ends, or until the host's end signal comes, which on_end answers (and
// which must leave the child ended). The end signals stay blocked but while the wait
// sleeps, so that one arriving just before the sleep is not missed.
void wait_for_child(pid_t pid, void (*on_end)(pid_t));
// Sends sig to the child, or with `group` to its whole process group, gives it
// patience_ms to end, then kills what is left.
void end_child(pid_t pid, bool group, int sig, int patience_ms);
// Whether this process's group is the foreground of the terminal fd.
bool in_foreground(int fd);
// The terminal's foreground given to process group pgrp; a process in the background
// may do so too.
void give_foreground(int fd, pid_t pgrp);

}  // namespace platform
