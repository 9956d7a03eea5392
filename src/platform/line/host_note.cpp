#include "platform/line/host_note.h"

#include <unistd.h>

#include <cerrno>

#include "platform/line/serial_line.h"
#include "platform/os/descriptors.h"
#include "platform/os/process.h"

namespace platform {

namespace {

bool writer_registered = false;

void write_note() {
    write_standard_error(host_note);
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
    if (line_is_on(STDERR_FILENO)) return;
    // Named as the shell names a program: portico, or the door built on the toolkit.
    host_note.append(host_note_name.empty() ? program_invocation_short_name : host_note_name);
    host_note += ": ";
    host_note.append(line);
    host_note += '\n';
}

}  // namespace platform
