// The serial card's short answers for a quiet card against its full register paths: the
// same random accesses, received bytes and line traffic leave the card, the interrupt
// controller and the line exactly alike either way, and the IRQ line always shows what is
// pending.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fixtures/caller_line.h"
#include "fixtures/module_state.h"
#include "platform/line/serial_line.h"
#include "platform/os/clock.h"
#include "platform/pc/pc_interrupts.h"
#include "platform/pc/pc_uart.h"

using namespace platform;

namespace {

struct access {
    enum kind { read, write, receive, pump } what;
    int offset;
    std::uint8_t value;
};

// Mostly what a display does to the card (THR writes, IIR, LSR and MSR reads), with now
// and then a register setting, a byte from the caller, a garbled one, or the line's turn.
std::vector<access> random_accesses(std::mt19937& rng) {
    std::vector<access> script;
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int i = 0; i < 400; ++i) {
        const int r = pick(100);
        const auto value = static_cast<std::uint8_t>(rng());
        if (r < 30)
            script.push_back({access::write, uart_data, value});
        else if (r < 70)
            script.push_back(
                {access::read,
                 std::vector<int>{uart_iir, uart_lsr, uart_msr}[static_cast<std::size_t>(pick(3))],
                 0});
        else if (r < 75)
            script.push_back({access::read, uart_data, 0});
        else if (r < 80)
            script.push_back({access::write, uart_ier, static_cast<std::uint8_t>(value & 0x0F)});
        else if (r < 84)  // DTR, RTS and OUT2 mostly; now and then loopback, or DTR dropped
            script.push_back({access::write, uart_mcr,
                              static_cast<std::uint8_t>(pick(2) ? 0x0B : value & 0x1F)});
        else if (r < 87)  // the divisor latch now and then
            script.push_back(
                {access::write, uart_lcr, static_cast<std::uint8_t>(pick(3) ? 0x03 : 0x83)});
        else if (r < 89)
            script.push_back(
                {access::write, uart_iir, static_cast<std::uint8_t>(pick(2) ? 0xC1 : 0x07)});
        else if (r < 95)
            script.push_back({access::receive, 0, value});
        else
            script.push_back({access::pump, 0, 0});
    }
    return script;
}

std::string card_state() {
    std::string s;
    auto add = [&](auto v) { s += std::to_string(static_cast<long long>(v)) + ","; };
    for (auto v : {uart_ier_value, uart_lcr_value, uart_mcr_value, uart_msr_seen}) add(v);
    for (auto v : {uart_rx_head, uart_rx_count, uart_tx_head, uart_tx_count, uart_rx_trigger})
        add(v);
    for (bool v : {uart_fifo_on, uart_overrun, uart_thre_pending, uart_rx_idle, uart_irq_level})
        add(v);
    for (const wire_byte& b : uart_rx_fifo) {
        add(b.value);
        add(b.errors);
    }
    for (auto v : uart_tx_fifo) add(v);
    for (auto v : {pic_requests, pic_in_service, pic_line_levels}) add(v);
    add(wait_progress);
    s += std::string(line_batch.data(), line_batch_count);
    return s;
}

// The script on a fresh card on a caller's line, through the short answers or the full
// paths; the state after every access, and what the values read were.
std::vector<std::string> run(const std::vector<access>& script, bool full_paths) {
    fixtures::reset_modules();
    fixtures::caller_line line;
    uart_plug(0x3F8, 4);
    uart_tx_fifo.fill(0);  // what earlier runs left, which no initialisation clears
    uart_rx_fifo.fill({});
    wait_progress = 0;
    disable_interrupts();  // the controller keeps the requests; no handler runs
    std::vector<std::string> states;
    for (const access& a : script) {
        std::string read;
        switch (a.what) {
            case access::read:
                read =
                    std::to_string(full_paths ? uart_read_register(a.offset) : uart_read(a.offset));
                break;
            case access::write:
                if (full_paths)
                    uart_write_register(a.offset, a.value);
                else
                    uart_write(a.offset, a.value);
                break;
            case access::receive:
                uart_receive(
                    {a.value, static_cast<std::uint8_t>(a.value % 7 == 0 ? lsr_framing : 0)});
                break;
            case access::pump: uart_pump(); break;
        }
        states.push_back(read + ":" + card_state());
        // The IRQ line shows, after every access, whether an enabled interrupt is pending.
        const bool pending = (uart_mcr_value & mcr_out2) && uart_pending_interrupt() != iir_none;
        EXPECT_EQ(uart_irq_level, pending) << "after access " << states.size() - 1;
    }
    enable_interrupts();
    init_uart();
    return states;
}

TEST(PcUart, ShortAnswersOfAQuietCardAreTheFullPathsAnswers) {
    std::mt19937 rng(16550);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        const std::vector<access> script = random_accesses(rng);
        const std::vector<std::string> fast = run(script, false);
        const std::vector<std::string> full = run(script, true);
        ASSERT_EQ(fast.size(), full.size());
        for (std::size_t i = 0; i < fast.size(); ++i)
            ASSERT_EQ(fast[i], full[i]) << "after access " << i;
    }
    platform::use_real_clock();
}

}  // namespace
