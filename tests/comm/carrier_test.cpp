// The carrier check, the hang-up's waits and the off-hook dialogue with a scripted modem
// on a pty standing in for a serial device.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <optional>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "comm/carrier.h"
#include "comm/uart_driver.h"
#include "fixtures/caller_line.h"
#include "fixtures/module_state.h"
#include "fixtures/pty_pair.h"
#include "fixtures/temp_dir.h"
#include "platform/os/clock.h"
#include "platform/os/waits.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/pc_uart.h"
#include "support/strings.h"

using namespace comm;

namespace {

class Carrier : public testing::Test {
  protected:
    void SetUp() override {
        fixtures::reset_modules({"PORTICO.CFG", "DOOR.SYS"});
        support::savestr(caller::caller_log, dir.at("CALLER"));
    }
    void TearDown() override {
        init_com();
        line.reset();
        device.reset();
        platform::use_real_clock();
    }
    void start_remote() {
        line.emplace();
        start_port();
    }
    // A pty standing in for a serial device with a modem, whose lines it cannot read: its
    // carrier is on until it hangs up.
    void start_on_device() {
        device.emplace();
        ::setenv("COMLINK", device->slave_path().c_str(), 1);
        start_port();
        ::unsetenv("COMLINK");
    }
    void start_port() {
        caller::local_mode = false;
        caller::com_port = 1;
        bios_mode = false;
        com_start();
    }
    fixtures::temp_dir dir;
    std::optional<fixtures::caller_line> line;
    std::optional<fixtures::pty_pair> device;
};

TEST_F(Carrier, CheckEndsTheVisitAndReportsARealDrop) {
    enum line_kind { local, socket, serial };
    struct check_case {
        const char* what;
        line_kind on;
        bool caller_gone, signalled;
        char exit_mode;
        std::int16_t protocol_index;
        bool ends;
        bool reported;
    };
    // A lost carrier is reported at once: what ends it here (a closed connection, a device
    // that hung up, the host's signal) cannot come back, as a modem's carrier might.
    const check_case cases[] = {
        {"local visit", local, false, false, '-', -99, false, false},
        {"local visit, host says end", local, false, true, '-', -99, true, false},
        {"caller there", socket, false, false, '-', -99, false, false},
        {"caller gone, normal door run", socket, true, false, '-', -99, true, true},
        {"caller gone, exit mode N", socket, true, false, 'N', -99, true, true},
        {"caller gone, other exit mode", socket, true, false, 'K', -99, true, false},
        {"after the closing log", socket, true, false, '-', -77, true, false},
        {"SIGHUP", socket, false, true, '-', -99, true, true},
        {"caller there on a serial device", serial, false, false, '-', -99, false, false},
        {"serial device hung up", serial, true, false, '-', -99, true, true},
        {"SIGHUP on a serial device", serial, false, true, '-', -99, true, true},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.what);
        init_com();
        line.reset();
        device.reset();
        std::remove(dir.at("CALLER").c_str());
        caller::end_requested = false;
        caller::local_mode = true;
        if (c.on == socket) start_remote();
        if (c.on == serial) start_on_device();
        caller::exit_mode = c.exit_mode;
        caller::protocol_index = c.protocol_index;
        if (c.caller_gone && line) line->hang_up();
        if (c.caller_gone && device) device->close_master();
        if (c.signalled) std::raise(SIGHUP);
        fixtures::run_waits();  // the line reads the end of the caller's stream
        std::int64_t before = platform::monotonic_ms();
        carrier_check();
        EXPECT_EQ(caller::end_requested, c.ends);
        EXPECT_EQ(platform::monotonic_ms(), before);
        std::string log = dir.read("CALLER");
        EXPECT_EQ(log, c.reported ? "      Carrier Lost ..." + std::string(40, ' ') + "\r\n" : "");
    }
}

TEST_F(Carrier, HangUpWaitsForTheModemOnlyWhileTheCallerIsThere) {
    struct hang_up_case {
        bool serial;  // a device with a modem, or a socket
        const char* port_speed;
        const char* connect_speed;
        bool caller_gone;
        std::int64_t waits_ms;
    };
    const hang_up_case cases[] = {{true, "19200", "2400 ", false, 5500},
                                  {true, "2400 ", "2400 ", false, 1000},
                                  {true, "19200", "2400 ", true, 0},
                                  // No modem: the socket is let go at once.
                                  {false, "19200", "2400 ", false, 0},
                                  {false, "2400 ", "2400 ", false, 0}};
    for (const hang_up_case& c : cases) {
        SCOPED_TRACE(std::string(c.serial ? "serial " : "socket ") + c.port_speed + "/" +
                     c.connect_speed);
        init_com();
        if (c.serial)
            start_on_device();
        else
            start_remote();
        caller::set_field(caller::pcbsys.port_speed, c.port_speed);
        caller::set_field(caller::pcbsys.connect_speed, c.connect_speed);
        com_send("bye");
        if (c.caller_gone) {
            device->close_master();
            fixtures::run_waits();
        }
        std::int64_t before = platform::monotonic_ms();
        hang_up();
        std::int64_t waited = platform::monotonic_ms() - before;
        EXPECT_GE(waited, c.waits_ms);
        EXPECT_LT(waited, c.waits_ms + 200);
        EXPECT_EQ(platform::port_in(port_base + platform::uart_mcr) & platform::mcr_dtr, 0);
        if (!c.serial) {
            EXPECT_FALSE(com_carrier());  // a socket caller is let go with DTR
        }
        init_com();
        line.reset();
        device.reset();
    }
}

// A modem on a pty: it answers each command line the program sends with the script's
// lines, before the program's next wait looks at the line.
class ScriptedModem {
  public:
    // The flush hook is registered once for the whole process and goes through current, so a later
    // modem takes over the same hook and a destroyed one is no longer called. One hook for each
    // object would run serve() several times per flush.
    explicit ScriptedModem(fixtures::pty_pair& pty) : pty_(pty) {
        current = this;
        static bool hooked = false;
        if (!hooked) {
            hooked = true;
            platform::add_flush_hook([] {
                if (current) current->serve();
            });
        }
    }
    ~ScriptedModem() { current = nullptr; }
    // Answers to the bare CR the program sends first, and to the off-hook command.
    std::string on_cr, on_command;
    int commands = 0;  // off-hook commands received
    std::string heard;

  private:
    // Splits what the program sent at each CR. For \rATH1\r the first CR has nothing before it and
    // gets on_cr; the second ends ATH1, gets on_command and raises commands to 1. pending_ lives
    // on between calls, so a command that arrives in two reads is still one.
    void serve() {
        std::string got = pty_.read_master(20);
        heard += got;
        for (char ch : got) {
            if (ch != '\r') {
                pending_ += ch;
                continue;
            }
            std::string answer = pending_.empty() ? on_cr : on_command;
            if (!pending_.empty()) ++commands;
            pending_.clear();
            // An empty script means silence. Going on would just wait out the one-second poll for
            // bytes that do not come.
            if (answer.empty()) continue;
            pty_.type(answer);
            pollfd p{pty_.slave(), POLLIN, 0};
            ::poll(&p, 1, 1000);  // the answer is there before the program looks
        }
    }
    static inline ScriptedModem* current = nullptr;
    fixtures::pty_pair& pty_;
    std::string pending_;
};

TEST_F(Carrier, GoOffHookTalksToTheModem) {
    struct modem_case {
        const char* what;
        std::string on_cr, on_command;
        int attempts;
        std::string console;
    };
    // Silence is shown as a question mark after one attempt, while a wrong answer is shown and the
    // command repeated, six times in all.
    const modem_case cases[] = {
        {"echo then OK", "\r\nOK\r\n", "ATH1\r\r\nOK\r\n", 1, "Going Off-Hook ...OK \r\n"},
        // A single character on a line is no answer; the next line is.
        {"short line first", "", "ATH1\r\n0\r\nOK\r\n", 1, "Going Off-Hook ...OK \r\n"},
        {"silence", "", "", 1, "Going Off-Hook ...? \r\n"},
        {"wrong answer", "", "ERROR\r\n", 6,
         "Going Off-Hook ...ERROR ERROR ERROR ERROR ERROR ERROR \r\n"},
    };
    for (const modem_case& c : cases) {
        SCOPED_TRACE(c.what);
        init_com();
        fixtures::pty_pair pty;
        ::setenv("COMLINK", pty.slave_path().c_str(), 1);
        caller::local_mode = false;
        caller::com_port = 1;
        bios_mode = false;
        com_start();
        support::savestr(caller::modem_off_hook, "ATH1");
        // Declared after pty and so destroyed before it, as it holds a reference to it.
        ScriptedModem modem(pty);
        modem.on_cr = c.on_cr;
        modem.on_command = c.on_command;
        std::string shown = fixtures::stdout_of([] { go_off_hook(); });
        EXPECT_EQ(modem.commands, c.attempts);
        EXPECT_EQ(shown, c.console);
        // The bare CR, the four characters ATH1 and their CR make six bytes; further attempts come
        // after them.
        EXPECT_EQ(modem.heard.substr(0, 6), "\rATH1\r");
        init_com();
        ::unsetenv("COMLINK");
    }
}

TEST_F(Carrier, GoOffHookLeavesALineThatIsGoneAlone) {
    start_remote();
    line->hang_up();
    fixtures::run_waits();
    std::int64_t before = platform::monotonic_ms();
    EXPECT_EQ(fixtures::stdout_of([] { go_off_hook(); }), "");
    // The same millisecond before and after: not even a short wait is allowed on a line that is
    // gone.
    EXPECT_EQ(platform::monotonic_ms(), before);
}

}  // namespace
