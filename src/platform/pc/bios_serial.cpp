#include "platform/pc/bios_serial.h"

#include <algorithm>

#include "platform/os/clock.h"
#include "platform/os/waits.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/pc_uart.h"

namespace platform {

namespace {

// The UART's base for a BIOS port number, 0 when none answers there.
std::uint16_t base_of(std::uint16_t port) {
    if (port >= bios_com_bases.size()) return 0;
    std::uint16_t base = bios_com_bases[port];
    return uart_answers(base) ? base : 0;
}

// Polls the line status until one of the bits is set or the time-out passes, giving up
// the time slice between looks as a multitasker-aware BIOS would.
bool wait_for_status(std::uint16_t base, std::uint8_t bits, std::int64_t timeout_ms,
                     std::uint8_t& lsr) {
    // The common case, a status that is there at once, reads no clock.
    lsr = port_in(base + uart_lsr);
    if (lsr & bits) return true;
    const std::int64_t deadline = monotonic_ms() + timeout_ms;
    while (true) {
        if (monotonic_ms() >= deadline) return false;
        wait_for_input(std::min(deadline, next_second_boundary()));
        lsr = port_in(base + uart_lsr);
        if (lsr & bits) return true;
    }
}

}  // namespace

bios_serial_result bios_send(std::uint16_t port, std::uint8_t ch) {
    std::uint16_t base = base_of(port);
    if (base == 0) return {bios_timed_out, ch};
    std::uint8_t lsr = 0;
    if (!wait_for_status(base, lsr_thr_empty, bios_send_timeout_ms, lsr))
        return {static_cast<std::uint8_t>(lsr | bios_timed_out), ch};
    port_out(base + uart_data, ch);
    return {lsr, ch};
}

bios_serial_result bios_receive(std::uint16_t port) {
    std::uint16_t base = base_of(port);
    if (base == 0) return {bios_timed_out, 0};
    std::uint8_t lsr = 0;
    if (!wait_for_status(base, lsr_data_ready, bios_receive_timeout_ms, lsr))
        return {static_cast<std::uint8_t>(lsr | bios_timed_out), 0};
    std::uint8_t ch = port_in(base + uart_data);
    return {static_cast<std::uint8_t>(lsr & lsr_errors), ch};
}

bios_serial_result bios_status(std::uint16_t port) {
    std::uint16_t base = base_of(port);
    if (base == 0) return {bios_timed_out, 0};
    std::uint8_t lsr = port_in(base + uart_lsr);
    std::uint8_t msr = port_in(base + uart_msr);
    return {lsr, msr};
}

}  // namespace platform
