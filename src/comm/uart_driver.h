// The caller's serial port: an 8250/16450/16550 UART driven either through the BIOS
// serial services by polling, or directly with an interrupt handler that fills a receive
// ring and feeds the transmitter from a transmit ring, honouring the caller's XOFF, the
// modem's CTS and the caller's Ctrl-K. The speed and line format are never touched.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/pc/pc_interrupts.h"

namespace comm {

constexpr int ring_size = 3000;
constexpr int tx_high_water = 2700;  // a send that finds more waits for tx_low_water
constexpr int tx_low_water = 2400;
constexpr std::uint8_t xoff_none = 255;  // xoff_char while the caller types: no XOFF
constexpr std::uint8_t ctrl_s = 19;
constexpr std::uint8_t ctrl_k = 11;  // the caller's abort, taken out of the input
// Run by the receive handler for a caller's Ctrl-K: the output path registers its abort.
inline void (*ctrl_k_hook)() = nullptr;
// Run on every pass of a wait that the caller's XOFF holds, which no stall bound ends: the
// key input registers the time limit and the keyboard time-out, which still do.
inline void (*paused_wait_hook)() = nullptr;
// Not a key: the caller is gone or the visit is ending. Neither side can type it (the
// receive handler drops it from the caller's bytes).
constexpr std::uint8_t lost_key = 0xE3;
// A transmitter that has not sent one byte for this long is stuck for good (CTS held low,
// a caller who stopped reading): the carrier counts as lost. A caller's own XOFF is no
// stall: it holds until that caller's next byte, hang-up or end of time.
constexpr std::int64_t stall_limit_ms = 30000;

// The ring position after this one: 3000 wraps to 1.
constexpr int ring_next(int position) { return position == ring_size ? 1 : position + 1; }

struct port_entry {
    std::uint16_t base;
    std::uint16_t irq;
};
// By port number; a base or IRQ of 0: no such port.
constexpr std::array<port_entry, 9> port_table = {
    {{0, 0}, {1016, 4}, {760, 3}, {1000, 4}, {744, 3}, {0, 0}, {0, 0}, {744, 5}, {1000, 5}}};
constexpr std::uint16_t max_irq = 7;  // the master interrupt controller's lines

inline bool bios_mode = true;        // BIOS services (on) or the interrupt-driven driver
inline bool com_started = false;     // com_start ran (the caller's line is reachable)
inline std::uint16_t port_base = 0;  // I/O base of the UART
inline std::uint16_t port_irq = 0;   // its interrupt request line
inline bool vector_saved = false;    // our handler is installed; saved_vector to restore
inline platform::interrupt_handler saved_vector = nullptr;        // what the vector held at open
inline std::uint8_t saved_lcr = 0, saved_ier = 0, saved_mcr = 0;  // the UART at open
inline std::uint8_t saved_pic_mask = 0;                // the interrupt controller's mask at open
inline std::array<std::uint8_t, ring_size> rx_ring{};  // received, positions 1..3000
inline int rx_in = 1, rx_out = 1, rx_count = 0;
inline std::array<std::uint8_t, ring_size> tx_ring{};  // for the caller, positions 1..3000
inline int tx_in = 1, tx_out = 1, tx_count = 0;
// A received byte equal to it pauses transmission: Ctrl-S after every send, xoff_none
// while the caller types at a prompt.
inline std::uint8_t xoff_char = ctrl_s;
inline bool xoff_seen = false;         // transmission is paused (set with pause_transmitter)
inline std::int64_t xoff_seen_ms = 0;  // when it was paused
inline bool tx_busy = false;           // re-entry guard of tx_service
// Runs of the transmit ring move in one step wherever byte by byte would move them the same
// way, to the same end state; off, every byte takes its own round (kept to compare with).
inline bool bulk_transfer = true;

// The toolkit core's start: everything above as initialised, no UART, no line.
void init_com();
// The driver's own state as initialised, the UART and the line left as they are: another
// visit on the same line, after com_close.
void init_com_driver();
// At start-up: the port (none in local mode), by the BIOS or directly; the local console
// is shown unless it is the caller's own line.
void com_start();
void com_setup();
void com_open();
// At exit: the port, its interrupt and the interrupt controller as they were found; from
// then on the BIOS services.
void com_close();
// Queues the text (at most 255 characters) for the caller.
void com_send(std::string_view text);
void com_interrupt();
void tx_service();
// After tx_service in the handler: the rest of the ring in runs, as far as the card's
// transmitter-empty loop would have sent it byte by byte.
void tx_burst();
void rx_service();
// The caller's XOFF (on) or its release: the transmitter and the line below it pause.
void pause_transmitter(bool on);
// The next received byte; lost_key when the carrier goes while waiting.
std::uint8_t com_receive();
// A received byte is waiting.
bool com_ready();
bool com_carrier();
// Something answers on the line: a modem, or a caller's connection that is not gone.
bool com_line_present();
// A modem is on the line (a serial device, still open): it needs its time around DTR, and
// its carrier may come back after a short drop. A host's socket, pipe or pty has neither.
bool com_modem_line();
void com_drop_dtr();
void com_raise_dtr();
// Waits until everything queued for the caller is sent.
void com_drain();
// Waits while more than tx_low_water bytes are queued for the caller.
void com_throttle();
// Services the UART once when something waits to be sent.
void com_kick();
void bios_poll();
// Both rings emptied (the Ctrl-K abort), with interrupts disabled, and what the line holds
// for the caller thrown away with them.
void com_empty_rings();

}  // namespace comm
