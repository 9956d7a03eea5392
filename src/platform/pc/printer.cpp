/*
 * Sends single characters to the files or devices named by LPT1 to LPT3, opening each on first use
 * and keeping its descriptor for later calls.
 */
#include "platform/pc/printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "platform/os/process.h"

namespace platform {

namespace {
constexpr int printer_count = 3;
std::array<int, printer_count> printer_fds = {-1, -1, -1};
std::array<bool, printer_count> tried = {};
}  // namespace

std::uint8_t printer_output(int printer, char c) {
    if (printer < 0 || printer >= printer_count) return printer_timed_out;
    auto i = static_cast<std::size_t>(printer);
    if (!tried[i]) {
        // Set before the open, so a printer that is unnamed or fails to open is not tried again.
        tried[i] = true;
        std::string device = get_env("LPT" + std::to_string(printer + 1));
        // Non-blocking: a printer that cannot take a byte now has timed out.
        if (!device.empty())
            printer_fds[i] = ::open(device.c_str(),
                                    O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    }
    if (printer_fds[i] < 0) return printer_timed_out;
    ssize_t n;
    do {
        // A write interrupted by a signal is repeated; other failures, such as a full device, end
        // as a time-out.
        n = ::write(printer_fds[i], &c, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1 ? 0 : printer_timed_out;
}

}  // namespace platform
