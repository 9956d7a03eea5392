/*
 * Sends diagnostic lines to the file log_output points at, or to standard output while that
 * pointer is null, as init_debug_trace leaves it.
 */
#include "support/log_output.h"

#include "platform/os/process.h"
#include "support/standard_output.h"
#include "support/text_file.h"

namespace support {

void init_debug_trace() {
    log_output = nullptr;
    debug_trace = platform::get_env("WIKDEBUG") == "ON";
}

void write_log_output(std::string_view text) {
    if (log_output)
        write_line(*log_output, text);
    else
        support::standard_output_line(text);
}

}  // namespace support
