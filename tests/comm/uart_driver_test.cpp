// The UART driver against the emulated 16550 and 8259, with the caller on a socketpair:
// port resolution, what open and close do to the hardware, the interrupt-time handling of
// XOFF, Ctrl-K, lost_key and line errors, CTS, and the BIOS services.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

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

using namespace comm;
using platform::port_in;
using platform::port_out;

namespace {

class UartDriver : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"COMBASE", "COMIRQ", "NO16550"}) ::unsetenv(name);
        fixtures::reset_modules({"PORTICO.CFG", "DOOR.SYS"});
        line.emplace();
        caller::local_mode = false;
        caller::com_port = 1;
    }
    void TearDown() override {
        init_com();  // the line closed before its socket goes
        line.reset();
        for (const char* name : {"COMBASE", "COMIRQ", "NO16550"}) ::unsetenv(name);
        platform::use_real_clock();
    }
    void open_direct() {
        bios_mode = false;
        com_start();
    }
    // Bytes arriving at the UART's receiver with interrupts held, then let in at once, as
    // a burst that fills the FIFO before the handler runs.
    static void burst(std::initializer_list<platform::wire_byte> bytes) {
        platform::disable_interrupts();
        for (platform::wire_byte b : bytes) platform::uart_receive(b);
        platform::enable_interrupts();
    }
    std::string ring_text() {
        std::string s;
        while (rx_count > 0) s += static_cast<char>(com_receive());
        return s;
    }
    // Cuts the card off the line with RTS low: CTS reads low, nothing leaves the ring.
    void hold_cts_low() {
        caller::ignore_cts = false;
        port_out(port_base + platform::uart_mcr,
                 platform::mcr_loop | platform::mcr_out2 | platform::mcr_dtr);
    }

    std::optional<fixtures::caller_line> line;
};

TEST_F(UartDriver, PortTableAndEnvironmentOverrides) {
    struct port_case {
        int port;
        const char* combase;
        const char* comirq;
        int base, irq, port_after;
    };
    const port_case cases[] = {
        {1, nullptr, nullptr, 0x3F8, 4, 1},
        {1, "1016", nullptr, 0x3F8, 4, 1},
        {1, "3F8", nullptr, 38, 4, 1},       // only the digits count
        {1, "70000", "65540", 0x3F8, 4, 1},  // beyond 16 bits: the table's values
        {1, "99999999999999999999", nullptr, 0x3F8, 4, 1},
        {2, nullptr, nullptr, 0x2F8, 3, 2},
        {4, nullptr, "x0y", 0x2E8, 3, 4},
        {7, nullptr, nullptr, 0x2E8, 5, 7},
        {8, nullptr, nullptr, 0x3E8, 5, 8},
        {5, nullptr, nullptr, 0, 0, 0},  // no table entry and no overrides
        {5, "1000", nullptr, 1000, 0, 0},
        {6, "744", "7", 744, 7, 6},
        {2, nullptr, "9", 0x2F8, 9, 0},  // beyond the master controller
        {9, nullptr, nullptr, 0, 0, 0},
        {-1, nullptr, nullptr, 0, 0, 0},
        // Beyond 16 bits: reported and ignored, never wrapped (65543 would be IRQ 7).
        {2, nullptr, "65543", 0x2F8, 3, 2},
        {1, "99999999999", nullptr, 0x3F8, 4, 1},
    };
    for (const port_case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "port " << c.port << " COMBASE " << (c.combase ? c.combase : "-"));
        init_com();
        for (auto [name, value] : {std::pair{"COMBASE", c.combase}, {"COMIRQ", c.comirq}}) {
            if (value)
                ::setenv(name, value, 1);
            else
                ::unsetenv(name);
        }
        caller::com_port = static_cast<std::int16_t>(c.port);
        port_base = port_irq = 0;
        com_setup();
        EXPECT_EQ(caller::com_port, c.port_after);
        if (c.port_after != 0 || c.base != 0) {
            EXPECT_EQ(port_base, c.base);
            EXPECT_EQ(port_irq, c.irq);
        }
    }
}

TEST_F(UartDriver, Port7UsesIrq5OnVector0DAndMaskBit20) {
    caller::com_port = 7;
    open_direct();
    EXPECT_EQ(platform::get_vector(0x0D), &com_interrupt);
    EXPECT_EQ(port_in(platform::pic_mask_port), platform::pic_boot_mask & ~0x20);
    com_close();
    EXPECT_EQ(platform::get_vector(0x0D), nullptr);
    EXPECT_EQ(port_in(platform::pic_mask_port), platform::pic_boot_mask);
}

TEST_F(UartDriver, OpenSavesTheRegistersAndCloseRestoresThem) {
    for (const char* no16550 : {"", "on", "On"}) {
        SCOPED_TRACE(no16550);
        init_com();
        ::setenv("NO16550", no16550, 1);
        bool fifo_left = *no16550 != '\0';
        // What the host left: 7E1 with the divisor latch open, DTR only, FIFO at 8 bytes.
        platform::uart_plug(0x3F8, 4);
        port_out(0x3F8 + platform::uart_lcr, 0x9A);
        port_out(0x3F8 + platform::uart_mcr, 0x01);
        port_out(0x3F8 + platform::uart_iir, 0x81);
        caller::com_port = 1;
        open_direct();
        EXPECT_EQ(port_in(0x3F8 + platform::uart_lcr), 0x1A);  // divisor latch off only
        EXPECT_EQ(port_in(0x3F8 + platform::uart_mcr), 0x0B);  // DTR, RTS, OUT2
        EXPECT_EQ(port_in(0x3F8 + platform::uart_ier), 0x03);
        EXPECT_EQ(port_in(platform::pic_mask_port), platform::pic_boot_mask & ~0x10);
        EXPECT_EQ(platform::get_vector(0x0C), &com_interrupt);
        EXPECT_TRUE(platform::uart_fifo_on);
        EXPECT_EQ(platform::uart_rx_trigger, fifo_left ? 8u : 14u);
        com_close();
        EXPECT_EQ(port_in(0x3F8 + platform::uart_lcr), 0x9A);
        EXPECT_EQ(port_in(0x3F8 + platform::uart_mcr), 0x03);  // as found after raising DTR
        port_out(0x3F8 + platform::uart_lcr, 0x1A);
        EXPECT_EQ(port_in(0x3F8 + platform::uart_ier), 0x00);
        EXPECT_EQ(port_in(platform::pic_mask_port), platform::pic_boot_mask);
        EXPECT_EQ(platform::get_vector(0x0C), nullptr);
        EXPECT_EQ(platform::uart_fifo_on, fifo_left);
        EXPECT_TRUE(bios_mode);
    }
}

TEST_F(UartDriver, CtrlSPausesTransmissionAndTheNextByteResumesItUnseen) {
    open_direct();
    line->send("\x13");
    fixtures::run_waits();
    com_send("held back");
    EXPECT_EQ(line->received(), "");
    EXPECT_TRUE(xoff_seen);
    line->send("x");
    fixtures::run_waits();
    EXPECT_EQ(line->received(), "held back");
    EXPECT_FALSE(com_ready());  // the x only resumed
}

TEST_F(UartDriver, CtrlSAtAPromptIsAnOrdinaryKey) {
    open_direct();
    xoff_char = xoff_none;  // as the key wait sets it
    line->send("\x13\xff");
    fixtures::run_waits();
    EXPECT_EQ(ring_text(), "\x13\xff");  // xoff_none stands for no XOFF, not for the byte 255
    EXPECT_FALSE(xoff_seen);
}

TEST_F(UartDriver, CtrlKEmptiesBothRingsBeforeTheMainFlowSeesAnotherByte) {
    open_direct();
    hold_cts_low();
    com_send("queued for the caller");
    EXPECT_EQ(tx_count, 21);
    burst({{'a', 0}, {'b', 0}, {ctrl_k, 0}, {'c', 0}});
    EXPECT_EQ(tx_count, 0);
    EXPECT_EQ(term::line_count, term::line_count_ctrl_k);  // the display is marked aborted
    EXPECT_EQ(ring_text(), "c");
}

TEST_F(UartDriver, ReceivedBytesThatNeverReachTheMainFlow) {
    struct drop_case {
        const char* what;
        std::vector<platform::wire_byte> bytes;
        std::string kept;
    };
    const drop_case cases[] = {
        {"lost_key", {{lost_key, 0}, {'x', 0}}, "x"},
        {"framing error", {{'a', platform::lsr_framing}, {'x', 0}}, "x"},
        {"parity error", {{'a', platform::lsr_parity}, {'x', 0}}, "x"},
        {"break", {{0, platform::lsr_break}, {'x', 0}}, "x"},
        // Seventeen bytes into a 16-byte FIFO: the seventeenth is lost and the overrun
        // flag drops the byte it is reported with.
        {"overrun", std::vector<platform::wire_byte>(17, {'o', 0}), std::string(15, 'o')},
    };
    for (const drop_case& c : cases) {
        SCOPED_TRACE(c.what);
        init_com();
        caller::com_port = 1;
        open_direct();
        platform::disable_interrupts();
        for (platform::wire_byte b : c.bytes) platform::uart_receive(b);
        platform::enable_interrupts();
        EXPECT_EQ(ring_text(), c.kept);
    }
}

TEST_F(UartDriver, SeventhBitStrippedOnlyInDirectMode) {
    for (bool bios : {false, true}) {
        SCOPED_TRACE(bios);
        init_com();
        caller::com_port = 1;
        caller::strip_bit7 = true;
        bios_mode = bios;
        com_start();
        line->send("\xC1");
        fixtures::run_waits();
        ASSERT_TRUE(com_ready());
        EXPECT_EQ(com_receive(), bios ? 0xC1 : 'A');
    }
}

TEST_F(UartDriver, CtsLowStallsTheRingAndSendWaits) {
    // The modem raises CTS after `after_ms`, or never.
    static std::int64_t raise_at = -1;
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        platform::add_flush_hook([] {
            if (raise_at >= 0 && platform::monotonic_ms() >= raise_at) {
                port_out(port_base + platform::uart_mcr,
                         port_in(port_base + platform::uart_mcr) | platform::mcr_rts);
                raise_at = -1;
            }
        });
    }
    for (std::int64_t after_ms : {5000, -1}) {
        SCOPED_TRACE(after_ms);
        init_com();
        caller::com_port = 1;
        open_direct();
        hold_cts_low();
        const std::string text(255, 'x');
        for (int i = 0; i < 11; ++i) com_send(text);
        EXPECT_EQ(tx_count, 11 * 255);  // nothing was transmitted
        std::int64_t start = platform::monotonic_ms();
        raise_at = after_ms < 0 ? -1 : start + after_ms;
        com_send(text);  // finds more than 2700 queued and waits
        std::int64_t waited = platform::monotonic_ms() - start;
        if (after_ms > 0) {
            EXPECT_GE(waited, after_ms);
            EXPECT_LT(waited, after_ms + 2000);
            EXPECT_LE(tx_count, tx_low_water + 255);
        } else {
            // Stuck for good: the line is given up and what it held dropped.
            EXPECT_GE(waited, stall_limit_ms);
            EXPECT_FALSE(platform::line_connected);
            EXPECT_LE(tx_count, 255);
        }
        raise_at = -1;
    }
}

// The caller's own XOFF is no stall: the wait outlasts the stall bound and ends with the
// caller's next byte, its hang-up, or the end of its time: the keyboard time-out counted
// from the XOFF, or the time limit. What was held then goes out, the notice with it.
TEST_F(UartDriver, CallersXoffHoldsPastTheStallLimitUntilTheTimeRunsOut) {
    struct pause_case {
        const char* what;
        std::int16_t keyboard_minutes;
        int minutes_left;
        std::int64_t ends_after_ms;
        const char* notice;
    };
    const pause_case cases[] = {
        {"the keyboard time-out", 2, 60, 120000, "Keyboard Time Expired!"},
        {"the time limit", 0, 3, 180000, "Time Limit Exceeded!"},
    };
    for (const pause_case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::reset_modules({"PORTICO.CFG", "DOOR.SYS"});
        line.emplace();
        caller::local_mode = false;
        caller::com_port = 1;
        open_direct();
        fixtures::start_visit(c.minutes_left);
        caller::keyboard_timeout = c.keyboard_minutes;
        line->send("\x13");
        fixtures::run_waits();
        ASSERT_TRUE(xoff_seen);
        const std::string text(255, 'x');
        for (int i = 0; i < 11; ++i) com_send(text);
        const std::int64_t start = platform::monotonic_ms();
        com_send(text);  // finds more than 2700 queued and waits
        const std::int64_t waited = platform::monotonic_ms() - start;
        EXPECT_GE(waited, std::max(c.ends_after_ms, stall_limit_ms));
        EXPECT_LT(waited, c.ends_after_ms + 2000);
        EXPECT_TRUE(caller::end_requested);
        EXPECT_TRUE(platform::line_connected);  // not taken for a caller who is gone
        EXPECT_FALSE(xoff_seen);
        com_drain();
        fixtures::run_waits();
        EXPECT_NE(line->received().find(c.notice), std::string::npos);
        init_com();
    }
}

TEST_F(UartDriver, AfterCloseOutputGoesThroughTheBios) {
    open_direct();
    com_send("direct ");
    com_close();
    EXPECT_TRUE(bios_mode);
    EXPECT_EQ(platform::uart_ier_value, 0);  // no more interrupts from the card
    com_send("then BIOS");
    EXPECT_EQ(line->received(), "direct then BIOS");
}

TEST_F(UartDriver, BiosModeSendsReceivesAndSeesTheCarrier) {
    com_start();
    EXPECT_TRUE(com_carrier());
    com_send("hello");
    EXPECT_EQ(line->received(), "hello");
    line->send("hi");
    fixtures::run_waits();
    ASSERT_TRUE(com_ready());
    EXPECT_EQ(com_receive(), 'h');
    EXPECT_EQ(com_receive(), 'i');
    line->hang_up();
    fixtures::run_waits();
    EXPECT_FALSE(com_carrier());
    EXPECT_EQ(com_receive(), lost_key);
}

TEST_F(UartDriver, BiosKnowsOnlyComOneToFour) {
    ::setenv("COMBASE", "1000", 1);
    ::setenv("COMIRQ", "5", 1);
    caller::com_port = 5;  // a port of its own in direct mode, none for the BIOS
    com_start();
    EXPECT_FALSE(com_carrier());
    com_close();
    init_com();
    caller::com_port = 5;
    open_direct();
    EXPECT_TRUE(com_carrier());
}

TEST_F(UartDriver, LostCarrierEndsTheReceiveWaitAndReleasesXoff) {
    open_direct();
    line->send("\x13");
    fixtures::run_waits();
    EXPECT_TRUE(xoff_seen);
    line->hang_up();
    EXPECT_EQ(com_receive(), lost_key);
    EXPECT_FALSE(xoff_seen);
}

}  // namespace
