#include "comm/uart_driver.h"

#include <algorithm>
#include <cstring>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/line/line_charset.h"
#include "platform/line/serial_line.h"
#include "platform/os/checked_number.h"
#include "platform/os/clock.h"
#include "platform/os/end_signals.h"
#include "platform/os/process.h"
#include "platform/pc/bios_serial.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/pc_uart.h"
#include "support/delays.h"
#include "support/fatal.h"
#include "support/message_args.h"
#include "support/numbers.h"
#include "support/standard_output.h"
#include "support/strings.h"

namespace comm {

namespace {

using platform::port_in;
using platform::port_out;

constexpr std::uint8_t fifo_on_trigger_14 = 0xC1;
constexpr std::uint8_t fifo_off = 0x00;
constexpr std::uint8_t ier_data_and_thre = 0x03;

// com_setup indexes port_table with the number, so it must pass this test first.
bool port_usable() { return caller::com_port >= 1 && caller::com_port <= 8; }

std::uint16_t bios_port() { return static_cast<std::uint16_t>(caller::com_port - 1); }

// IRQ 4 gives 0x10, its bit in the interrupt controller's mask.
std::uint8_t irq_bit() { return static_cast<std::uint8_t>(1u << port_irq); }

void empty_rx_ring() {
    // Equal positions mean an empty ring or a full one; only the count tells them apart.
    rx_in = rx_out = 1;
    rx_count = 0;
}

void empty_tx_ring() {
    tx_in = tx_out = 1;
    tx_count = 0;
}

// An environment override of the port table: its decimal digits, 0 when it has none;
// digits beyond 16 bits are reported and override nothing.
std::uint16_t override_of(std::string_view name) {
    std::string value = platform::get_env(name);
    std::optional<std::int32_t> v = support::digits_number(value);
    // 65535 is the largest value taken. A 0 is returned as it is, which com_setup reads as no
    // override.
    if (v && *v <= 0xFFFF) return static_cast<std::uint16_t>(*v);
    if (support::has_digits(value))
        support::standard_output_line(std::string(name) + "=" + value +
                                      " is out of range: ignored");
    return 0;
}

bool fifo_left_alone() { return support::env_on("NO16550"); }

std::uint8_t take_received() {
    // The handler also changes rx_count, and an interrupt in the middle of the update could lose a
    // byte from the count. The ring must not be empty here.
    bool were = platform::save_and_disable_interrupts();
    std::uint8_t b = rx_ring[static_cast<std::size_t>(rx_out - 1)];
    rx_out = ring_next(rx_out);
    --rx_count;
    platform::restore_interrupts(were);
    return b;
}

// Kicks the transmitter and gives up the time slice until no more than `limit` bytes are
// queued. A caller who is gone releases no XOFF, and a visit that is ending waits for no
// XOFF's release either: what is left goes out. A transmitter that sends nothing for
// stall_limit_ms, unless the caller's XOFF holds it, is stuck for good, and then the line
// is given up and what it held is dropped, so that the visit ends as for a lost carrier.
void wait_for_transmitter(int limit) {
    platform::enable_interrupts();
    if (tx_count <= limit) return;
    int last_count = tx_count;
    std::int64_t since = platform::monotonic_ms();
    while (tx_count > limit) {
        if (xoff_seen && (!com_carrier() || caller::end_requested)) pause_transmitter(false);
        com_kick();
        if (tx_count <= limit) return;
        if (xoff_seen && paused_wait_hook) paused_wait_hook();
        support::give_time();
        if (tx_count != last_count || xoff_seen) {
            last_count = tx_count;
            since = platform::monotonic_ms();
        } else if (platform::monotonic_ms() - since > stall_limit_ms) {
            platform::line_hang_up();
            bool were = platform::save_and_disable_interrupts();
            empty_tx_ring();
            pause_transmitter(false);
            platform::restore_interrupts(were);
            return;
        }
    }
}

// Into the transmit ring at tx_in, which has room for them; interrupts are disabled.
void queue_run(std::string_view text) {
    while (!text.empty()) {
        // With tx_in at 2990 and 20 bytes to queue, 11 go to positions 2990 to 3000, tx_in wraps
        // to 1, and the other 9 go to positions 1 to 9.
        const auto to_end = static_cast<std::size_t>(ring_size - tx_in + 1);
        const std::size_t n = std::min(text.size(), to_end);
        std::memcpy(&tx_ring[static_cast<std::size_t>(tx_in - 1)], text.data(), n);
        tx_in += static_cast<int>(n);
        if (tx_in > ring_size) tx_in = 1;
        tx_count += static_cast<int>(n);
        text.remove_prefix(n);
    }
}

void send_through_bios(std::string_view text) {
    // The first time-out drops the rest of the text, so a dead line costs one time-out and not one
    // for each character.
    for (char c : text)
        if (platform::bios_send(bios_port(), static_cast<std::uint8_t>(c)).ah &
            platform::bios_timed_out)
            return;  // nothing answers, or the line stayed full past its time-out
}

}  // namespace

void init_com() {
    platform::catch_end_signals();
    platform::init_interrupts();
    platform::init_uart();
    platform::init_line_charset();
    init_com_driver();
}

void init_com_driver() {
    bios_mode = true;
    com_started = false;
    port_base = 0;
    port_irq = 0;
    vector_saved = false;
    saved_vector = nullptr;
    saved_lcr = saved_ier = saved_mcr = saved_pic_mask = 0;
    empty_rx_ring();
    empty_tx_ring();
    xoff_char = ctrl_s;
    pause_transmitter(false);
    xoff_seen_ms = 0;
    tx_busy = false;
    bulk_transfer = true;
}

void com_start() {
    com_started = true;
    if (caller::local_mode) caller::com_port = 0;
    if (bios_mode)
        com_setup();
    else
        com_open();
    // A door on the host's pty has no console of its own: the pty is the caller's.
    if (port_usable() && platform::line_on_console())
        platform::console_release();
    else
        platform::console_attach();
    if (port_usable() && !platform::line_listen_address().empty()) {
        support::standard_output_line("Waiting for a telnet caller on " +
                                      platform::line_listen_address());
        platform::console_flush();
        platform::line_accept_caller(platform::console_attached() ? platform::console_fd : -1,
                                     platform::sysop_gave_up);
    }
    // Before the title: what the caller's terminal shows is known from here on.
    if (port_usable()) platform::line_settle_charset();
}

void com_setup() {
    pause_transmitter(false);
    if (port_usable()) {
        const port_entry& entry = port_table[static_cast<std::size_t>(caller::com_port)];
        port_base = override_of("COMBASE");
        if (port_base == 0) port_base = entry.base;
        port_irq = override_of("COMIRQ");
        if (port_irq == 0) port_irq = entry.irq;
        if (port_base == 0 || port_irq == 0 || port_irq > max_irq) caller::com_port = 0;
    } else {
        caller::com_port = 0;
    }
    platform::line_expected = port_usable();
    // The caller's line is wired to the card where the port says it is. A line that cannot
    // be opened (a port another program listens on, a device refused) leaves no visit.
    if (port_usable() && !platform::uart_plug(port_base, port_irq)) {
        support::msg_arg3 = platform::line_error;
        support::fatal_error("Can't open the caller's line $3$");
    }
    empty_rx_ring();
    empty_tx_ring();
    com_raise_dtr();
}

void com_open() {
    com_setup();
    if (caller::com_port == 0) return;
    const int vector = platform::irq_vector_base + port_irq;
    saved_vector = platform::get_vector(vector);
    vector_saved = true;
    // The handler is in place before the UART and the controller are told to let its interrupts
    // through.
    platform::set_vector(vector, com_interrupt);

    platform::disable_interrupts();
    // The divisor latch goes off before IER is read: with it on, offset 1 is the divisor.
    saved_lcr = port_in(port_base + platform::uart_lcr);
    port_out(port_base + platform::uart_lcr, saved_lcr & 0x7F);
    saved_mcr = port_in(port_base + platform::uart_mcr);
    saved_ier = port_in(port_base + platform::uart_ier);
    saved_pic_mask = port_in(platform::pic_mask_port);
    // On a 16550, a write to this offset reaches the FIFO control register, while a read gives the
    // interrupt identification.
    if (!fifo_left_alone()) port_out(port_base + platform::uart_iir, fifo_on_trigger_14);
    // On a PC, OUT2 connects the UART's interrupt output to the bus; without it the handler would
    // not be called.
    port_out(port_base + platform::uart_mcr,
             port_in(port_base + platform::uart_mcr) | platform::mcr_out2);
    port_out(port_base + platform::uart_ier, ier_data_and_thre);
    // Only our bit is cleared: for IRQ 4 a mask of 0xB8 becomes 0xA8, and the other devices keep
    // their setting.
    port_out(platform::pic_mask_port,
             port_in(platform::pic_mask_port) & static_cast<std::uint8_t>(~irq_bit()));
    platform::enable_interrupts();

    // What the handler took in while interrupts were on came before the visit, so it is dropped.
    platform::disable_interrupts();
    empty_rx_ring();
    platform::enable_interrupts();
}

void com_close() {
    if (!bios_mode && vector_saved) {
        // Must come while the handler is installed and bios_mode is off, since com_drain does
        // nothing in BIOS mode.
        com_drain();
        platform::disable_interrupts();
        platform::set_vector(platform::irq_vector_base + port_irq, saved_vector);
        // IER before LCR, for the same reason as at open.
        port_out(port_base + platform::uart_ier, saved_ier);
        port_out(port_base + platform::uart_mcr, saved_mcr);
        port_out(port_base + platform::uart_lcr, saved_lcr);
        // Only our bit goes back to its old state, as others may have changed during the visit.
        // For IRQ 4, a mask of 0x21 now and 0xB8 at open give 0x31.
        std::uint8_t mask = port_in(platform::pic_mask_port);
        port_out(platform::pic_mask_port,
                 static_cast<std::uint8_t>((mask & ~irq_bit()) | (saved_pic_mask & irq_bit())));
        if (!fifo_left_alone()) port_out(port_base + platform::uart_iir, fifo_off);
        platform::enable_interrupts();
        vector_saved = false;
    }
    bios_mode = true;
}

void com_send(std::string_view text) {
    // The rest of a longer text is dropped, so callers must split it.
    text = text.substr(0, 255);
    xoff_char = ctrl_s;
    if (bios_mode) {
        if (caller::com_port != 0) send_through_bios(text);
        return;
    }
    if (caller::com_port == 0) return;
    // This keeps room for queue_run, which does not check: at most 2700 bytes waiting plus 255 new
    // ones make 2955 of 3000.
    if (tx_count > tx_high_water) com_throttle();
    // With an unmasked request pending, the other branch opens interrupts after each character so
    // that the handler can run between them.
    if (bulk_transfer && !(platform::pic_requests & ~platform::pic_mask)) {
        // No interrupt can come between two characters: they go into the ring at once.
        platform::disable_interrupts();
        queue_run(text);
        platform::enable_interrupts();
    } else {
        for (char c : text) {
            platform::disable_interrupts();
            queue_run(std::string_view(&c, 1));
            platform::enable_interrupts();
        }
    }
    // An idle transmitter raises no new interrupt for bytes placed in the ring, so the first one
    // is sent from here.
    com_kick();
}

std::uint8_t com_receive() {
    if (bios_mode) {
        while (rx_count == 0 && com_carrier()) {
            bios_poll();
            if (rx_count == 0) support::give_time();
        }
        return rx_count == 0 ? lost_key : take_received();
    }
    while (true) {
        if (com_ready()) {
            std::uint8_t b = take_received();
            return caller::strip_bit7 ? static_cast<std::uint8_t>(b & 0x7F) : b;
        }
        support::give_time();
        if (!com_carrier()) {
            pause_transmitter(false);
            com_kick();
            return lost_key;
        }
    }
}

bool com_ready() {
    if (caller::com_port == 0) return false;
    // Asking also does work: the BIOS path fetches a waiting byte and the direct path pushes
    // queued output on, so a loop around this call keeps the line moving.
    if (bios_mode)
        bios_poll();
    else
        com_kick();
    return rx_count > 0;
}

bool com_carrier() {
    if (caller::com_port == 0) return false;
    if (bios_mode) {
        // A loop that only watches the carrier thus still collects input.
        bios_poll();
        return platform::bios_status(bios_port()).al & platform::msr_dcd;
    }
    return port_in(port_base + platform::uart_msr) & platform::msr_dcd;
}

bool com_line_present() {
    if (caller::com_port == 0) return false;
    std::uint8_t msr =
        bios_mode ? platform::bios_status(bios_port()).al : port_in(port_base + platform::uart_msr);
    return msr & platform::msr_dsr;
}

bool com_modem_line() {
    return caller::com_port != 0 && platform::line_type == platform::line_kind::device &&
           platform::line_connected;
}

void com_drop_dtr() {
    if (caller::com_port == 0) return;
    // The other bits are kept, because losing OUT2 would cut off the interrupts. The register is
    // written directly in BIOS mode too, with the port_base that com_setup found.
    port_out(port_base + platform::uart_mcr, port_in(port_base + platform::uart_mcr) &
                                                 static_cast<std::uint8_t>(~platform::mcr_dtr));
}

void com_raise_dtr() {
    if (caller::com_port == 0) return;
    port_out(port_base + platform::uart_mcr,
             port_in(port_base + platform::uart_mcr) | platform::mcr_dtr | platform::mcr_rts);
}

void com_drain() {
    // BIOS sends bypass the ring, so there is nothing to wait for in that mode.
    if (!bios_mode) wait_for_transmitter(0);
}

void com_throttle() { wait_for_transmitter(tx_low_water); }

void com_kick() {
    if (tx_count == 0 || caller::com_port == 0) return;
    // The earlier state is restored, not simply enabled, because rx_service calls this from inside
    // the handler, where interrupts must stay off.
    bool were = platform::save_and_disable_interrupts();
    // Received bytes go first, so a waiting XOFF or Ctrl-K takes effect before another byte is
    // sent.
    rx_service();
    tx_service();
    platform::restore_interrupts(were);
}

void bios_poll() {
    if (caller::com_port == 0) return;
    if (!(platform::bios_status(bios_port()).ah & platform::lsr_data_ready)) return;
    std::uint8_t b = platform::bios_receive(bios_port()).al;
    // The byte has already been taken from the BIOS; with a full ring it is dropped and the older
    // input kept.
    if (rx_count == ring_size) return;
    ++rx_count;
    // Stored as received: the pause and Ctrl-K handling of rx_service has no part in this path.
    rx_ring[static_cast<std::size_t>(rx_in - 1)] = b;
    rx_in = ring_next(rx_in);
}

void com_empty_rings() {
    bool were = platform::save_and_disable_interrupts();
    empty_tx_ring();
    empty_rx_ring();
    platform::line_drop_output();
    platform::restore_interrupts(were);
}

}  // namespace comm
