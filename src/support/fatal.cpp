#include "support/fatal.h"

#include <string>

#include "platform/line/host_note.h"
#include "platform/os/process.h"
#include "support/dos_files.h"
#include "support/file_reports.h"
#include "support/message_args.h"
#include "support/standard_output.h"
#include "support/strings.h"

namespace support {

namespace {
// A failure inside the fatal path (a write to the log, say) must not start it again.
bool ending = false;
// The file the fatal error concerns, as file_report names it; empty for none.
std::string failed_file;
}  // namespace

void init_fatal() {
    ending = false;
    failed_file.clear();
}

void note_failed_file(std::string_view file, std::string_view reason) {
    failed_file = file_report(file, reason);
}

const std::string& failed_file_report() { return failed_file; }

void note_fatal_for_host(std::string_view message) {
    platform::note_for_host(ltrim(message));
    if (!failed_file.empty()) platform::note_for_host(failed_file);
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
    // The cut comes before the prefix, so the whole message has at most 135 characters.
    fatal_error("Error: " + std::string(text.substr(0, 128)));
}

void cant_open(std::uint16_t code) {
    // The note and both arguments have to be in place before report_error, which does not return.
    note_failed_file(current_file_name, "cannot be opened");
    msg_arg3 = current_file_name;
    msg_arg5 = code;
    report_error("[$5W$] Can't open: $3$");
}

}  // namespace support
