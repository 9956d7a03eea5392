/*
 * Notices when the line is gone and takes the modem through hang-up and off-hook. A lost line only
 * sets end_requested; nothing here ends the program itself. The modem dialogue works through
 * input_line and command_word, so whatever the caller had typed there is overwritten.
 */
#include "comm/carrier.h"

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "comm/uart_driver.h"
#include "platform/os/end_signals.h"
#include "support/dates.h"
#include "support/delays.h"
#include "support/notices.h"
#include "support/standard_output.h"
#include "support/strings.h"

namespace comm {

using namespace caller;

void carrier_check() {
    if (carrier_guard) return;
    carrier_guard = true;
    if (!local_mode && !com_carrier()) {
        if (!end_requested && protocol_index != -77) {
            // Only a modem's carrier can come back; a closed connection or the host's
            // signal is final, and is reported at once.
            if (com_modem_line() && !platform::end_signalled()) support::delay_ms(carrier_grace_ms);
            // A carrier that came back during the grace time only spares the message;
            // end_requested is set below all the same.
            if (!com_carrier() && (exit_mode == '-' || exit_mode == 'N')) {
                support::notice_new_line();
                support::notice_and_log("Carrier Lost ...");
            }
        }
        end_requested = true;
    } else if (local_mode && platform::end_signalled()) {
        end_requested = true;
    }
    carrier_guard = false;
}

void hang_up() {
    com_drain();
    // Sampled before DTR drops, because afterwards the carrier could no longer tell whether the
    // last wait is needed.
    const bool carrier = com_carrier() && com_modem_line();
    if (carrier) {
        bool slower = !local_mode && pcbsys.port_speed != pcbsys.connect_speed;
        support::delay_ms(slower ? hang_up_slow_ms : hang_up_ms);
    }
    com_drop_dtr();
    if (carrier) support::delay_ms(hang_up_ms);
}

void go_off_hook() {
    if (com_port == 0 || local_mode || !com_line_present()) return;
    support::standard_output("Going Off-Hook ...");
    int attempt = 0;
    com_raise_dtr();
    const std::string command = std::string(support::saved_or_empty(modem_off_hook)) + "\r";
    do {
        ++attempt;
        if (com_ready()) read_response();  // what the modem said before is not the answer
        // With a carrier up the modem would take the command as data, so a DTR pulse makes it
        // disconnect first.
        if (com_carrier()) {
            com_drop_dtr();
            support::delay_ms(500);
            com_raise_dtr();
            support::delay_ms(200);
        }
        com_send("\r");
        // Swallows all answers to the bare return until the modem falls silent, so that none is
        // mistaken for the command's.
        do read_response();
        while (input_line[0] != '?');
        com_send(command);
        do read_response();
        while (input_line[0] == 'A');  // the modem's echo of the command
        // An answer such as "ERROR" is retried, up to six attempts in all; silence ("?") ends the
        // loop at once.
        support::standard_output(input_line.str() + " ");
    } while (input_line != "OK" && input_line[0] != '?' && attempt < off_hook_attempts);
    support::standard_output("\r\n");
}

void read_response() {
    com_drain();
    const std::int32_t start = support::seconds_now();
    command_word.clear();
    input_line.clear();
    while (input_line.empty()) {
        std::int32_t now = support::seconds_now();
        // The limit covers the whole line, not each byte: from 100, second 105 still waits and 106
        // gives up. A clock that went back past midnight gives up too.
        if (now - start > response_silence_seconds || now < start) {
            input_line = "?";
        } else if (com_ready()) {
            std::uint8_t b = com_receive();
            if (b >= 32 && b <= 126) {
                command_word += static_cast<char>(b);
            } else if (b == '\n') {
                // A line of one character is no answer, and is not kept for the next.
                if (command_word.size() >= 2) input_line = command_word;
                command_word.clear();
            }
        } else {
            support::give_time();
        }
    }
}

}  // namespace comm
