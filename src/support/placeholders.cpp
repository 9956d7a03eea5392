// Placeholder for the fatal-error path, until it lands: the message on the console, the
// port and the capture file closed, exit code 99. The error log "$door.err", the caller's
// copy of the message and the operator's pause come with it.

#include "comm/uart_driver.h"
#include "platform/process.h"
#include "support/capture.h"
#include "support/fatal.h"
#include "term/local_screen.h"

namespace support {

void fatal_error(std::string_view text) {
    term::standard_output_line(text);
    comm::com_close();
    close_capture();
    platform::exit_process(99);
}

}  // namespace support
