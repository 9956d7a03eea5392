// The caller's serial card: a 16550 UART whose wire is the caller's line. Registers 0-7 at
// its base address, the receive and transmit FIFOs (16 bytes, switched by the FIFO
// control register), the interrupt identification with its priorities, and the IRQ
// output gated by OUT2 as on a PC. The transmitter sends a byte as soon as the line takes
// it, so the holding register stays full only while the line is full; the receive FIFO
// is filled from the line whenever it has room, and the 16550's character time-out is
// reported when the line has nothing more for now. In loopback (MCR bit 4) the card is cut
// off from the line: what it transmits it receives, and its modem inputs are its own
// outputs (CTS from RTS, DSR from DTR, DCD from OUT2).
#pragma once

#include <array>
#include <cstdint>

#include "platform/line/serial_line.h"
#include "platform/os/waits.h"
#include "platform/pc/pc_interrupts.h"

namespace platform {

constexpr std::size_t uart_fifo_size = 16;

// Register offsets from the base.
constexpr int uart_data = 0;  // receive buffer / transmit holding (divisor low with DLAB)
constexpr int uart_ier = 1;   // interrupt enable (divisor high with DLAB)
constexpr int uart_iir = 2;   // interrupt identification (read) / FIFO control (write)
constexpr int uart_lcr = 3;
constexpr int uart_mcr = 4;
constexpr int uart_lsr = 5;
constexpr int uart_msr = 6;
constexpr int uart_scr = 7;

// Line status bits.
constexpr std::uint8_t lsr_data_ready = 0x01;
constexpr std::uint8_t lsr_overrun = 0x02;
constexpr std::uint8_t lsr_parity = 0x04;
constexpr std::uint8_t lsr_framing = 0x08;
constexpr std::uint8_t lsr_break = 0x10;
constexpr std::uint8_t lsr_errors = 0x1E;
constexpr std::uint8_t lsr_thr_empty = 0x20;
constexpr std::uint8_t lsr_tx_empty = 0x40;
constexpr std::uint8_t lsr_fifo_error = 0x80;
// Modem status bits: the deltas below, the lines above.
constexpr std::uint8_t msr_delta_cts = 0x01;
constexpr std::uint8_t msr_delta_dsr = 0x02;
constexpr std::uint8_t msr_delta_dcd = 0x08;
constexpr std::uint8_t msr_cts = 0x10;
constexpr std::uint8_t msr_dsr = 0x20;
constexpr std::uint8_t msr_dcd = 0x80;
// Modem control bits.
constexpr std::uint8_t mcr_dtr = 0x01;
constexpr std::uint8_t mcr_rts = 0x02;
constexpr std::uint8_t mcr_out1 = 0x04;
constexpr std::uint8_t mcr_out2 = 0x08;
constexpr std::uint8_t mcr_loop = 0x10;  // loopback: see uart_read
// Interrupt enable bits.
constexpr std::uint8_t ier_received = 0x01;
constexpr std::uint8_t ier_thr_empty = 0x02;
constexpr std::uint8_t ier_line_status = 0x04;
constexpr std::uint8_t ier_modem_status = 0x08;
// Interrupt identification values (bit 0: nothing pending), and C0h with the FIFO on.
constexpr std::uint8_t iir_none = 0x01;
constexpr std::uint8_t iir_modem_status = 0x00;
constexpr std::uint8_t iir_thr_empty = 0x02;
constexpr std::uint8_t iir_received = 0x04;
constexpr std::uint8_t iir_line_status = 0x06;
constexpr std::uint8_t iir_char_timeout = 0x0C;
constexpr std::uint8_t iir_fifo_on = 0xC0;
// FIFO control bits.
constexpr std::uint8_t fcr_enable = 0x01;
constexpr std::uint8_t fcr_clear_rx = 0x02;
constexpr std::uint8_t fcr_clear_tx = 0x04;
constexpr std::uint8_t lcr_dlab = 0x80;

// A received byte with the line-status errors it arrived with.
struct wire_byte {
    std::uint8_t value = 0;
    std::uint8_t errors = 0;  // lsr_parity, lsr_framing, lsr_break
};

inline std::uint16_t uart_base = 0;  // where the card answers; 0: no card
inline int uart_irq = 0;             // its interrupt request line
inline std::uint8_t uart_ier_value = 0;
inline std::uint8_t uart_lcr_value = 0x03;  // 8 data bits, no parity, 1 stop bit
inline std::uint8_t uart_mcr_value = 0;
inline std::uint8_t uart_scr_value = 0;
inline std::uint8_t uart_divisor_low = 0x0C, uart_divisor_high = 0;  // kept, never applied
inline bool uart_fifo_on = false;        // 16550 mode; off: one-byte holding registers
inline std::size_t uart_rx_trigger = 1;  // FIFO level that raises the received interrupt
inline std::array<wire_byte, uart_fifo_size> uart_rx_fifo{};  // oldest at uart_rx_head
inline std::size_t uart_rx_head = 0, uart_rx_count = 0;
inline std::array<std::uint8_t, uart_fifo_size> uart_tx_fifo{};  // waiting for the line
inline std::size_t uart_tx_head = 0, uart_tx_count = 0;
inline bool uart_overrun = false;       // a byte was lost since the last LSR read
inline bool uart_thre_pending = false;  // transmitter-empty interrupt not yet acknowledged
inline bool uart_rx_idle = false;       // the line had nothing more: character time-out
// The card receives nothing: what the caller sends is left on the line for a door's
// terminal, which the relay feeds with it.
inline bool uart_rx_held = false;
inline std::uint8_t uart_msr_seen = 0;  // the modem lines at the last MSR read, with deltas
inline bool uart_irq_level = false;     // what the card drives onto its IRQ line

// No card; the line closed.
void init_uart();
// The card at base and IRQ, with its wire on the caller's line (opened the first time,
// false when it cannot be). Its registers stay as the host left them.
bool uart_plug(std::uint16_t base, int irq);
inline bool uart_answers(std::uint16_t port) {
    return uart_base != 0 && port >= uart_base && port < uart_base + 8;
}
// Every register access; uart_read and uart_write below answer the common ones of a quiet
// card themselves and leave the rest to these.
std::uint8_t uart_read_register(int offset);
void uart_write_register(int offset, std::uint8_t value);
// A byte arriving at the receiver (from the line, or a garbled one in a test): into the
// FIFO, or lost with an overrun when it is full.
void uart_receive(wire_byte b);
// Moves bytes between the line and the FIFOs and sets the IRQ line.
void uart_pump();

// The transmitter-empty loop of a driver, inside its handler, that would go on writing the
// holding register byte after byte (the IIR showing THRE, the LSR an empty transmitter,
// the byte written and taken by the line at once) may hand the card a run in one step:
// how long a run may be now (0 when the loop could see anything else between two bytes),
// and the run itself, which leaves the card, the line and the interrupt controller as the
// bytes one by one would. The driver checks its own conditions (XOFF, CTS) for the run.
std::size_t uart_burst_room();
void uart_write_burst(const std::uint8_t* bytes, std::size_t n);

// What a caller's display keeps the card in: nothing received or waiting on the line, no
// line error, the transmitter empty, no loopback, the divisor latch off. Its reads of the
// status registers and its writes of the holding register have short answers.
inline bool uart_quiet() {
    return uart_rx_count == 0 && !uart_overrun && uart_tx_count == 0 &&
           !((uart_lcr_value & lcr_dlab) | (uart_mcr_value & mcr_loop)) && !line_has_input();
}

// The modem lines now: from the line, or in loopback the card's own outputs.
inline std::uint8_t uart_modem_bits() {
    if (uart_mcr_value & mcr_loop)
        return static_cast<std::uint8_t>(((uart_mcr_value & mcr_rts) ? msr_cts : 0) |
                                         ((uart_mcr_value & mcr_dtr) ? msr_dsr : 0) |
                                         ((uart_mcr_value & mcr_out2) ? msr_dcd : 0));
    modem_lines m = line_modem_status();
    return static_cast<std::uint8_t>((m.cts ? msr_cts : 0) | (m.dsr ? msr_dsr : 0) |
                                     (m.dcd ? msr_dcd : 0));
}

// The lines now, with a delta bit for each that changed since the last MSR read.
inline void uart_refresh_modem_status() {
    const std::uint8_t now = uart_modem_bits();
    const std::uint8_t changed = now ^ (uart_msr_seen & 0xF0);
    if (!changed) return;  // the deltas stand as they are
    auto delta = static_cast<std::uint8_t>(uart_msr_seen & 0x0F);
    if (changed & msr_cts) delta |= msr_delta_cts;
    if (changed & msr_dsr) delta |= msr_delta_dsr;
    if (changed & msr_dcd) delta |= msr_delta_dcd;
    uart_msr_seen = now | delta;
}

// The highest-priority interrupt that is enabled and pending.
inline std::uint8_t uart_pending_interrupt() {
    if (uart_ier_value & ier_line_status) {
        if (uart_overrun || (uart_rx_count > 0 && uart_rx_fifo[uart_rx_head].errors))
            return iir_line_status;
    }
    if ((uart_ier_value & ier_received) && uart_rx_count > 0) {
        if (uart_rx_count >= (uart_fifo_on ? uart_rx_trigger : 1)) return iir_received;
        if (uart_rx_idle) return iir_char_timeout;
    }
    if ((uart_ier_value & ier_thr_empty) && uart_thre_pending) return iir_thr_empty;
    if ((uart_ier_value & ier_modem_status) && (uart_msr_seen & 0x0F)) return iir_modem_status;
    return iir_none;
}

// Last in every operation: the interrupt it raises may run its handler at once. Only the
// card drives its line, so an unchanged level is no news to the controller.
inline void uart_update_irq() {
    const bool level =
        uart_base != 0 && (uart_mcr_value & mcr_out2) && uart_pending_interrupt() != iir_none;
    if (level == uart_irq_level) return;
    uart_irq_level = level;
    set_irq_line(uart_irq, level);
}

// The MSR, whose reading clears the deltas; the same in every state of the card. Only
// deltas that were there before the read can have raised the IRQ line.
inline std::uint8_t uart_read_modem_status() {
    const bool had_deltas = uart_msr_seen & 0x0F;
    uart_refresh_modem_status();
    const std::uint8_t v = uart_msr_seen;
    uart_msr_seen &= 0xF0;
    if (had_deltas) uart_update_irq();
    return v;
}

[[gnu::always_inline]] inline std::uint8_t uart_read(int offset) {
    if (uart_quiet()) {
        switch (offset) {
            // With nothing received, the character time-out that uart_rx_idle stands for
            // raises no interrupt: only acknowledging THRE moves the IRQ line here.
            case uart_lsr:
                uart_rx_idle = true;  // the line had nothing for the receiver
                return lsr_thr_empty | lsr_tx_empty;
            case uart_iir: {
                uart_rx_idle = true;
                const std::uint8_t id = uart_pending_interrupt();
                if (id == iir_thr_empty) {
                    uart_thre_pending = false;  // reading it acknowledges it
                    uart_update_irq();
                }
                return static_cast<std::uint8_t>(id | (uart_fifo_on ? iir_fifo_on : 0));
            }
            default: break;
        }
    }
    if (offset == uart_msr) return uart_read_modem_status();
    return uart_read_register(offset);
}

[[gnu::always_inline]] inline void uart_write(int offset, std::uint8_t value) {
    // A byte for an empty transmitter, which the line takes at once.
    if (offset == uart_data && uart_quiet() && line_batch_room() > 0) {
        uart_tx_fifo[uart_tx_head] = value;
        uart_tx_head = (uart_tx_head + 1) % uart_fifo_size;
        line_put(value);
        ++wait_progress;
        uart_thre_pending = true;
        uart_update_irq();
        return;
    }
    uart_write_register(offset, value);
}

}  // namespace platform
