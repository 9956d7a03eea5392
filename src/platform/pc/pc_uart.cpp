#include "platform/pc/pc_uart.h"

#include <cstdint>

#include "platform/line/serial_line.h"
#include "platform/os/waits.h"
#include "platform/pc/pc_interrupts.h"

namespace platform {

namespace {

constexpr std::array<std::size_t, 4> rx_trigger_levels = {1, 4, 8, 14};

bool line_hooked = false;  // the line's wait sources and flush hook belong to the process

std::size_t fifo_depth() { return uart_fifo_on ? uart_fifo_size : 1; }

bool looped() { return uart_mcr_value & mcr_loop; }

wire_byte& rx_front() { return uart_rx_fifo[uart_rx_head]; }

void receive_into_fifo(wire_byte b) {
    if (uart_rx_count < fifo_depth()) {
        uart_rx_fifo[(uart_rx_head + uart_rx_count) % uart_fifo_size] = b;
        ++uart_rx_count;
    } else {
        uart_overrun = true;
    }
}

void fill_from_line() {
    if (looped() || uart_rx_held) {
        uart_rx_idle = true;
        return;
    }
    while (uart_rx_count < fifo_depth() && line_has_input()) {
        receive_into_fifo({line_take(), 0});
        ++wait_progress;
    }
    uart_rx_idle = !line_has_input();
}

// The transmitter hands the FIFO to the line as far as the line takes it.
void transmit() {
    bool had_bytes = uart_tx_count > 0;
    while (uart_tx_count > 0 && (looped() || line_output_room())) {
        if (looped())
            receive_into_fifo({uart_tx_fifo[uart_tx_head], 0});
        else
            line_put(uart_tx_fifo[uart_tx_head]);
        uart_tx_head = (uart_tx_head + 1) % uart_fifo_size;
        --uart_tx_count;
        ++wait_progress;
    }
    if (had_bytes && uart_tx_count == 0) uart_thre_pending = true;
}

std::uint8_t read_line_status() {
    if (uart_rx_count == 0) fill_from_line();
    if (uart_tx_count > 0) transmit();
    std::uint8_t v = 0;
    if (uart_rx_count > 0) v = static_cast<std::uint8_t>(v | lsr_data_ready | rx_front().errors);
    if (uart_overrun) v |= lsr_overrun;
    if (uart_tx_count == 0) v |= lsr_thr_empty | lsr_tx_empty;
    if (uart_fifo_on)
        for (std::size_t i = 0; i < uart_rx_count; ++i)
            if (uart_rx_fifo[(uart_rx_head + i) % uart_fifo_size].errors) v |= lsr_fifo_error;
    // Reading the status acknowledges the errors it shows.
    uart_overrun = false;
    if (uart_rx_count > 0) rx_front().errors = 0;
    return v;
}

std::uint8_t read_receive_buffer() {
    if (uart_rx_count == 0) fill_from_line();
    if (uart_rx_count == 0) return 0;
    std::uint8_t b = rx_front().value;
    uart_rx_head = (uart_rx_head + 1) % uart_fifo_size;
    --uart_rx_count;
    fill_from_line();
    return b;
}

std::uint8_t read_interrupt_id() {
    fill_from_line();
    if (uart_tx_count > 0) transmit();
    std::uint8_t id = uart_pending_interrupt();
    if (id == iir_thr_empty) uart_thre_pending = false;  // reading it acknowledges it
    return static_cast<std::uint8_t>(id | (uart_fifo_on ? iir_fifo_on : 0));
}

void write_holding(std::uint8_t value) {
    if (uart_tx_count < fifo_depth()) {
        uart_tx_fifo[(uart_tx_head + uart_tx_count) % uart_fifo_size] = value;
        ++uart_tx_count;
    }
    uart_thre_pending = false;
    transmit();
}

void write_fifo_control(std::uint8_t value) {
    bool on = value & fcr_enable;
    // Switching the FIFOs on or off empties them, as the clear bits do.
    if (on != uart_fifo_on || (value & fcr_clear_rx)) uart_rx_head = uart_rx_count = 0;
    if (on != uart_fifo_on || (value & fcr_clear_tx)) uart_tx_head = uart_tx_count = 0;
    uart_fifo_on = on;
    uart_rx_trigger = on ? rx_trigger_levels[value >> 6] : 1;
}

void hook_line() {
    if (line_hooked) return;
    line_hooked = true;
    add_wait_source({line_watch_input, [](short revents) {
                         line_input_ready(revents);
                         uart_pump();
                     }});
    add_wait_source({line_watch_output, [](short revents) {
                         line_output_ready(revents);
                         uart_pump();
                     }});
    // Before the main flow blocks: what the transmitter holds goes to the line and out,
    // after the caller's bytes, and whatever room that made is used at once.
    add_flush_hook([] {
        uart_pump();
        line_flush_hearing_caller();
        uart_pump();
    });
    add_due_hook(line_due_in_ms);
}

}  // namespace

void init_uart() {
    line_close();
    uart_base = 0;
    uart_irq = 0;
    uart_ier_value = 0;
    uart_lcr_value = 0x03;
    // A host hands over a connected caller with DTR and RTS up.
    uart_mcr_value = mcr_dtr | mcr_rts;
    uart_scr_value = 0;
    uart_divisor_low = 0x0C;
    uart_divisor_high = 0;
    uart_fifo_on = false;
    uart_rx_trigger = 1;
    uart_rx_head = uart_rx_count = 0;
    uart_tx_head = uart_tx_count = 0;
    uart_overrun = false;
    uart_thre_pending = false;
    uart_rx_idle = false;
    uart_rx_held = false;
    uart_msr_seen = 0;
    uart_irq_level = false;
}

bool uart_plug(std::uint16_t base, int irq) {
    uart_base = base;
    uart_irq = irq;
    hook_line();
    bool ok = line_open();
    uart_msr_seen = uart_modem_bits();
    return ok;
}

std::uint8_t uart_read_register(int offset) {
    bool dlab = uart_lcr_value & lcr_dlab;
    std::uint8_t v = 0xFF;
    switch (offset) {
        case uart_data: v = dlab ? uart_divisor_low : read_receive_buffer(); break;
        case uart_ier: v = dlab ? uart_divisor_high : uart_ier_value; break;
        case uart_iir: v = read_interrupt_id(); break;
        case uart_lcr: v = uart_lcr_value; break;
        case uart_mcr: v = uart_mcr_value; break;
        case uart_lsr: v = read_line_status(); break;
        case uart_msr: return uart_read_modem_status();
        case uart_scr: v = uart_scr_value; break;
        default: break;
    }
    uart_update_irq();
    return v;
}

void uart_write_register(int offset, std::uint8_t value) {
    bool dlab = uart_lcr_value & lcr_dlab;
    switch (offset) {
        case uart_data:
            if (dlab)
                uart_divisor_low = value;
            else
                write_holding(value);
            break;
        case uart_ier:
            if (dlab) {
                uart_divisor_high = value;
                break;
            }
            // Enabling the transmitter interrupt with the holding register empty raises it.
            if ((value & ier_thr_empty) && !(uart_ier_value & ier_thr_empty) && uart_tx_count == 0)
                uart_thre_pending = true;
            uart_ier_value = value & 0x0F;
            break;
        case uart_iir: write_fifo_control(value); break;
        case uart_lcr: uart_lcr_value = value; break;
        case uart_mcr:
            uart_mcr_value = value & 0x1F;
            if (!looped()) line_set_control(value & mcr_dtr, value & mcr_rts);
            break;
        case uart_scr: uart_scr_value = value; break;
        default: break;  // the status registers are read-only
    }
    uart_update_irq();
}

std::size_t uart_burst_room() {
    // Interrupts disabled: the handler runs and nothing enters between its steps. A THRE
    // interrupt, the highest pending on a quiet card, sends its loop round again.
    if (interrupts_enabled || !uart_quiet() || uart_pending_interrupt() != iir_thr_empty) return 0;
    return line_batch_room();  // unbounded on a line that is gone, which drops it
}

void uart_write_burst(const std::uint8_t* bytes, std::size_t n) {
    // Each IIR read acknowledges the interrupt, each write raises it again.
    uart_thre_pending = false;
    uart_update_irq();
    line_put_run(bytes, n);
    // The FIFO slots the bytes passed through, the last sixteen of them still to be seen.
    for (std::size_t i = n > uart_fifo_size ? n - uart_fifo_size : 0; i < n; ++i)
        uart_tx_fifo[(uart_tx_head + i) % uart_fifo_size] = bytes[i];
    uart_tx_head = (uart_tx_head + n) % uart_fifo_size;
    wait_progress += n;
    uart_thre_pending = true;
    uart_update_irq();
}

void uart_receive(wire_byte b) {
    receive_into_fifo(b);
    uart_rx_idle = !line_has_input();
    uart_update_irq();
}

void uart_pump() {
    if (uart_base == 0) return;
    fill_from_line();
    transmit();
    if (uart_ier_value & ier_modem_status) uart_refresh_modem_status();
    uart_update_irq();
}

}  // namespace platform
