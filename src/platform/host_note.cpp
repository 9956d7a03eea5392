/*
 * Gathers lines in host_note while the program runs and writes them to standard error from an exit
 * hook. A line is dropped at once when standard error is the caller's own line.
 */
#include "platform/host_note.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/process.h"
#include "platform/serial_line.h"

namespace platform {

namespace {

bool writer_registered = false;

bool same_file(int a, int b) {
    struct stat sa {
    }, sb{};
    // Device and inode are compared, since two different descriptor numbers can stand for one
    // file.
    return a >= 0 && b >= 0 && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool stderr_is_callers_line() {
    return same_file(STDERR_FILENO, line_in_fd) || same_file(STDERR_FILENO, line_out_fd);
}

void write_note() {
    std::string_view rest = host_note;
    while (!rest.empty()) {
        ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        // An error ends the loop, and the unwritten rest is dropped.
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    host_note.clear();
}

}  // namespace

void init_host_note() {
    host_note.clear();
    if (writer_registered) return;
    writer_registered = true;
    add_exit_hook(write_note);  // hooks run newest first: this one after all later ones
}

void note_for_host(std::string_view line) {
    if (stderr_is_callers_line()) return;
    host_note.append(line);
    host_note += '\n';
}

}  // namespace platform
