#include "support/fatal.h"

#include <string>

#include "platform/process.h"
#include "support/dos_files.h"
#include "support/message_args.h"
#include "support/standard_output.h"

namespace support {

namespace {
// A failure inside the fatal path (a write to the log, say) must not start it again.
bool ending = false;
}  // namespace

void init_fatal() { ending = false; }

void fatal_error(std::string_view text) {
    if (ending) platform::exit_process(99);
    ending = true;
    if (fatal_hook)
        fatal_hook(text);
    else
        standard_output_line(text);
    platform::exit_process(99);
}

void report_error(std::string_view text) {
    standard_output("\a\a\r\n");
    fatal_error("Error: " + std::string(text.substr(0, 128)));
}

void cant_open(std::uint16_t code) {
    msg_arg3 = current_file_name;
    msg_arg5 = code;
    report_error("[$5W$] Can't open: $3$");
}

}  // namespace support
