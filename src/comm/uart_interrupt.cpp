// The UART's interrupt handler and the two services it shares with the main flow. They
// run with interrupts disabled: from the handler, or from com_kick.
#include <algorithm>

#include "caller/pcboard_dat.h"
#include "comm/uart_driver.h"
#include "platform/line/serial_line.h"
#include "platform/os/clock.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/pc_uart.h"

namespace comm {

namespace {

using platform::port_in;
using platform::port_out;

}  // namespace

void com_interrupt() {
    while (true) {
        std::uint8_t iir = port_in(port_base + platform::uart_iir);
        if (iir & 0x01) break;  // nothing pending
        switch ((iir >> 1) & 0x03) {
            case 0: port_in(port_base + platform::uart_msr); break;
            case 1:
                tx_service();
                tx_burst();
                break;
            case 2:
                rx_service();
                break;  // also the 16550's character time-out
            // A line-status interrupt is acknowledged by reading the line status; reading
            // the modem status would leave it pending and this loop would never end.
            case 3: port_in(port_base + platform::uart_lsr); break;
        }
    }
    port_out(platform::pic_command_port, platform::pic_end_of_interrupt);
}

void tx_service() {
    if (tx_busy) return;
    tx_busy = true;
    if (!(port_in(port_base + platform::uart_lsr) & platform::lsr_thr_empty)) {
        tx_busy = false;
        return;
    }
    bool allowed =
        tx_count != 0 && !xoff_seen &&
        (caller::ignore_cts || (port_in(port_base + platform::uart_msr) & platform::msr_cts));
    if (allowed) {
        std::uint8_t b = tx_ring[static_cast<std::size_t>(tx_out - 1)];
        tx_out = ring_next(tx_out);
        --tx_count;
        port_out(port_base + platform::uart_data, b);
    }
    tx_busy = false;
}

void tx_burst() {
    if (!bulk_transfer) return;
    while (tx_count > 0 && !xoff_seen) {
        const std::size_t room = platform::uart_burst_room();
        if (room == 0) return;
        // What the loop's every round would read: CTS does not change within the step.
        if (!caller::ignore_cts && !(port_in(port_base + platform::uart_msr) & platform::msr_cts))
            return;
        // Up to the ring's end; the next round goes on from its start.
        const auto to_end = static_cast<std::size_t>(ring_size - tx_out + 1);
        const std::size_t run = std::min({static_cast<std::size_t>(tx_count), to_end, room});
        platform::uart_write_burst(&tx_ring[static_cast<std::size_t>(tx_out - 1)], run);
        tx_out += static_cast<int>(run);
        if (tx_out > ring_size) tx_out = 1;
        tx_count -= static_cast<int>(run);
    }
}

void pause_transmitter(bool on) {
    if (on && !xoff_seen) xoff_seen_ms = platform::monotonic_ms();
    xoff_seen = on;
    platform::line_hold(on);
}

void rx_service() {
    std::uint8_t lsr = port_in(port_base + platform::uart_lsr);
    if (lsr & platform::lsr_errors) {
        port_in(port_base + platform::uart_data);  // a garbled byte is dropped
        return;
    }
    if (!(lsr & platform::lsr_data_ready)) return;
    std::uint8_t b = port_in(port_base + platform::uart_data);
    if (xoff_seen) {  // any byte resumes, and is not input
        pause_transmitter(false);
        com_kick();
    } else if (b == xoff_char && xoff_char != xoff_none) {
        pause_transmitter(true);
    } else if (b == ctrl_k) {
        if (ctrl_k_hook) ctrl_k_hook();
    } else if (b == lost_key) {
        // never a key: the main flow would take it for a lost carrier
    } else if (rx_count < ring_size) {
        ++rx_count;
        rx_ring[static_cast<std::size_t>(rx_in - 1)] = b;
        rx_in = ring_next(rx_in);
    }
}

}  // namespace comm
