#include "support/fatal.h"

#include <cstring>
#include <string>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"
#include "platform/line/host_note.h"
#include "platform/os/process.h"
#include "support/dos_files.h"
#include "support/message_args.h"
#include "support/standard_output.h"
#include "support/strings.h"

namespace support {

namespace {
// A failure inside the fatal path (a write to the log, say) must not start it again.
bool ending = false;
// "portico: NAME (PATH): REASON" of the file the fatal error concerns; empty for none.
std::string failed_file_line;
}  // namespace

void init_fatal() {
    ending = false;
    failed_file_line.clear();
}

void note_failed_file(std::string_view file, std::string_view reason) {
    std::string name(file);
    platform::host_name host = platform::map_dos_name(name);
    failed_file_line = "portico: " + name;
    if (!host.error && host.path != name) failed_file_line += " (" + host.path + ")";
    failed_file_line += ": ";
    if (host.error)
        failed_file_line +=
            "no such drive (DRIVE_" + upcase_str(name.substr(0, 1)) + " is not set)";
    else if (platform::last_host_error != 0 && platform::last_host_path == host.path)
        failed_file_line += std::strerror(platform::last_host_error);
    else
        failed_file_line += reason;
}

void note_fatal_for_host(std::string_view message) {
    if (failed_file_line.empty()) return;
    platform::note_for_host("portico: " + ltrim(message));
    platform::note_for_host(failed_file_line);
}

void fatal_error(std::string_view text) {
    if (ending) platform::exit_process(99);
    ending = true;
    if (fatal_hook) {
        fatal_hook(text);
    } else {
        note_fatal_for_host(text);
        standard_output_line(text);
    }
    platform::exit_process(99);
}

void report_error(std::string_view text) {
    standard_output("\a\a\r\n");
    fatal_error("Error: " + std::string(text.substr(0, 128)));
}

void cant_open(std::uint16_t code) {
    note_failed_file(current_file_name, "cannot be opened");
    msg_arg3 = current_file_name;
    msg_arg5 = code;
    report_error("[$5W$] Can't open: $3$");
}

}  // namespace support
