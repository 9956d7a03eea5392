// The transmit ring's runs in one step against the same traffic byte by byte: after every
// step of a visit's worth of output, with the caller's XOFFs, CTS held low, a Ctrl-K and a
// ring that wraps, the driver, the card, the interrupt controller and the line stand
// exactly alike, and the caller has received exactly the same bytes.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "comm/uart_driver.h"
#include "fixtures/caller_line.h"
#include "fixtures/module_state.h"
#include "platform/line/serial_line.h"
#include "platform/os/clock.h"
#include "platform/os/waits.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/pc_interrupts.h"
#include "platform/pc/pc_uart.h"
#include "term/key_input.h"
#include "term/output.h"

namespace {

// Everything the two ways of moving bytes could leave differently, by name.
using machine_state = std::vector<std::pair<std::string, std::string>>;

// Integers and bools become decimal text; a container gives its raw memory, element count times
// element size. The second branch therefore needs contiguous data without padding, since unset
// padding bytes would make equal contents compare unequal.
template <typename T>
std::string as_text(const T& v) {
    if constexpr (std::is_integral_v<T>)
        return std::to_string(v);
    else
        return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(v[0]));
}

// The test compares two snapshots entry by entry by position, so the entries must stay in one
// fixed order and none may be left out conditionally. Whole rings and FIFOs are taken, including
// bytes already sent, so a stale byte that differs also counts.
machine_state snapshot(std::uint64_t progress_at_start, const std::string& received) {
    std::string rx_fifo;
    // Copied by hand because an entry carries line-error flags beside its value; only the values
    // are compared.
    for (const platform::wire_byte& b : platform::uart_rx_fifo)
        rx_fifo += static_cast<char>(b.value);
    // The wait counter runs on from one visit to the next, so progress is given relative to the
    // visit's start. The line's input is compared by the amount still unread, and its batch only
    // up to its fill count.
    return {
        {"tx_ring", as_text(comm::tx_ring)},
        {"rx_ring", as_text(comm::rx_ring)},
        {"tx_in", as_text(comm::tx_in)},
        {"tx_out", as_text(comm::tx_out)},
        {"tx_count", as_text(comm::tx_count)},
        {"rx_in", as_text(comm::rx_in)},
        {"rx_out", as_text(comm::rx_out)},
        {"rx_count", as_text(comm::rx_count)},
        {"xoff_seen", as_text(comm::xoff_seen)},
        {"tx_busy", as_text(comm::tx_busy)},
        {"line_count", as_text(term::line_count)},
        {"uart_tx_fifo", as_text(platform::uart_tx_fifo)},
        {"uart_tx_head", as_text(platform::uart_tx_head)},
        {"uart_tx_count", as_text(platform::uart_tx_count)},
        {"uart_rx_fifo", rx_fifo},
        {"uart_rx_head", as_text(platform::uart_rx_head)},
        {"uart_rx_count", as_text(platform::uart_rx_count)},
        {"uart_overrun", as_text(platform::uart_overrun)},
        {"uart_thre_pending", as_text(platform::uart_thre_pending)},
        {"uart_rx_idle", as_text(platform::uart_rx_idle)},
        {"uart_irq_level", as_text(platform::uart_irq_level)},
        {"uart_msr_seen", as_text(platform::uart_msr_seen)},
        {"interrupts_enabled", as_text(platform::interrupts_enabled)},
        {"pic_requests", as_text(platform::pic_requests)},
        {"pic_in_service", as_text(platform::pic_in_service)},
        {"pic_line_levels", as_text(platform::pic_line_levels)},
        {"progress", as_text(platform::wait_progress - progress_at_start)},
        {"line_batch", std::string(platform::line_batch.data(), platform::line_batch_count)},
        {"line_input", as_text(platform::line_input_end - platform::line_input_start)},
        {"received", received},
    };
}

// An unknown name gives an empty string, so the names asked for must match those in snapshot
// exactly.
std::string field(const machine_state& s, std::string_view name) {
    for (const auto& [n, v] : s)
        if (n == name) return v;
    return {};
}

// 255 bytes that differ from text to text, so that a byte out of place shows.
std::string text_number(int n) {
    std::string s(255, ' ');
    // Values run from 32 to 231, so no text contains a control character. Text 0 starts 32, 39, 46
    // and text 1 starts at 63; the pattern comes round after 200 texts, so text 200 equals text 0.
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>(32 + (static_cast<std::size_t>(n) * 31 + i * 7) % 200);
    return s;
}

// A step acts on the state the steps before it left, and its label names the failing one in the
// trace.
struct step {
    const char* what;
    std::function<void(fixtures::caller_line&)> run;
};

void send_texts(int from, int count) {
    for (int i = from; i < from + count; ++i) comm::com_send(text_number(i));
}

// CTS as the card reads it: cut off from the line in loopback, RTS gives CTS.
void set_cts(bool up) {
    const std::uint16_t mcr = comm::port_base + platform::uart_mcr;
    // OUT2 stays set both ways because on a PC it lets the card's interrupt through to the
    // controller.
    platform::port_out(mcr, up ? (platform::mcr_out2 | platform::mcr_dtr | platform::mcr_rts)
                               : (platform::mcr_loop | platform::mcr_out2 | platform::mcr_dtr));
}

const std::vector<step>& visit_steps() {
    static const std::vector<step> steps = {
        {"a screen that wraps the ring", [](fixtures::caller_line&) { send_texts(0, 14); }},
        {"more than the line's batch before a wait",
         [](fixtures::caller_line&) { send_texts(14, 90); }},
        {"XOFF holds what follows",
         [](fixtures::caller_line& l) {
             l.send("\x13");
             fixtures::run_waits();
             send_texts(104, 9);
         }},
        {"any byte resumes, unseen", [](fixtures::caller_line& l) { l.send("r"); }},
        {"a flood of XOFFs while the ring is full",
         [](fixtures::caller_line& l) {
             send_texts(113, 8);
             l.send(std::string(7, '\x13'));
             fixtures::run_waits();
             send_texts(121, 3);
         }},
        {"the flood's last XOFF released", [](fixtures::caller_line& l) { l.send("go"); }},
        {"keys and an XOFF typed during output, read when the line's batch fills",
         [](fixtures::caller_line& l) {
             l.send("keys that the caller typed\x13");
             // A batch's worth, and what the ring then holds before a send would wait.
             send_texts(124, static_cast<int>((platform::line_batch_size + comm::tx_low_water) /
                                              text_number(0).size()));
         }},
        {"the XOFF released", [](fixtures::caller_line& l) { l.send("r"); }},
        {"CTS low: the ring fills",
         [](fixtures::caller_line&) {
             caller::ignore_cts = false;
             set_cts(false);
             send_texts(194, 10);
         }},
        {"CTS up again",
         [](fixtures::caller_line&) {
             set_cts(true);
             send_texts(204, 2);
         }},
        {"CTS ignored while low",
         [](fixtures::caller_line&) {
             caller::ignore_cts = true;
             set_cts(false);
             send_texts(206, 4);
             set_cts(true);
             send_texts(210, 4);
         }},
        {"a resume and a Ctrl-K at once while XOFF holds a full ring",
         [](fixtures::caller_line& l) {
             l.send("\x13");
             fixtures::run_waits();
             send_texts(214, 10);
             l.send("r\x0b");
         }},
        {"output after the abort",
         [](fixtures::caller_line&) {
             term::line_count = 1;
             send_texts(224, 30);
         }},
        {"drained to the end", [](fixtures::caller_line&) { comm::com_drain(); }},
    };
    return steps;
}

std::vector<machine_state> run_visit(bool bulk) {
    fixtures::reset_modules({"PORTICO.CFG", "DOOR.SYS"});
    fixtures::caller_line line;
    caller::local_mode = false;
    caller::com_port = 1;
    comm::bios_mode = false;
    comm::com_start();
    // This caller reads only between the steps: its connection holds a step's output,
    // where the line's own bound would hold the driver back and the two ways alike.
    const int whole_steps = 1 << 20;
    ::setsockopt(line.program_fd(), SOL_SOCKET, SO_SNDBUF, &whole_steps, sizeof whole_steps);
    comm::bulk_transfer = bulk;
    // What earlier runs left in the rings and FIFOs, which no initialisation clears.
    comm::tx_ring.fill(0);
    comm::rx_ring.fill(0);
    platform::uart_tx_fifo.fill(0);
    platform::uart_rx_fifo.fill({});
    const std::uint64_t progress_at_start = platform::wait_progress;
    std::vector<machine_state> states;
    for (const step& s : visit_steps()) {
        s.run(line);
        fixtures::run_waits();
        states.push_back(snapshot(progress_at_start, line.received()));
    }
    comm::init_com();
    return states;
}

TEST(UartBulkTransfer, RunsInOneStepLeaveEverythingAsByteByByteDoes) {
    const std::vector<machine_state> one_by_one = run_visit(false);
    const std::vector<machine_state> in_runs = run_visit(true);
    // Fatal on a mismatch, because the loop below indexes both lists with one counter.
    ASSERT_EQ(one_by_one.size(), in_runs.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < in_runs.size(); ++i) {
        SCOPED_TRACE(visit_steps()[i].what);
        for (std::size_t f = 0; f < in_runs[i].size(); ++f)
            EXPECT_EQ(in_runs[i][f].second, one_by_one[i][f].second) << in_runs[i][f].first;
        total += field(in_runs[i], "received").size();
    }
    // The steps did what they are named for: the ring held bytes back under XOFF and CTS,
    // the abort emptied it, and the caller got the rest.
    EXPECT_EQ(field(one_by_one[2], "tx_count"), "2295");
    EXPECT_NE(field(one_by_one[6], "tx_count"), "0");
    EXPECT_NE(field(one_by_one[8], "tx_count"), "0");
    EXPECT_EQ(field(one_by_one[11], "tx_count"), "0");
    // The Ctrl-K sets line_count to this value, which shows that the abort was seen and not merely
    // that the ring ran empty.
    EXPECT_EQ(field(one_by_one[11], "line_count"), "9000");
    EXPECT_EQ(field(one_by_one.back(), "tx_count"), "0");
    // Guards against both ways agreeing because neither sent much. The steps send 249 texts and
    // the abort can drop at most ten, so 150 texts, or 38250 bytes, is a loose floor.
    EXPECT_GT(total, 150u * 255);
}

}  // namespace
