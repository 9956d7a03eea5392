/*
 * Both warnings work through shared state: a long run of invalid answers sets
 * caller::end_requested, while the countdown shows its message and has the prompt drawn again.
 */
#include "support/message_args.h"
#include "support/visit_warnings.h"

#include "caller/caller_state.h"
#include "caller/time_accounting.h"
#include "term/output.h"

namespace support {

void init_visit_warnings() {
    input_error_count = 0;
    last_warned_minutes = 99;
}

void count_input_error(int limit) {
    if (limit < 1) {
        input_error_count = 0;
        return;
    }
    ++input_error_count;
    if (input_error_count >= limit) {
        term::new_line();
        term::show_and_log("Excessive Input Errors!", true);
        caller::end_requested = true;
    }
}

void check_auto_disconnect() {
    std::int16_t m = caller::minutes_left();
    if (m == last_warned_minutes || caller::exit_mode != '-') return;
    // Stored before the five-minute test, so when a check sees 9 after a warning at 4, a later
    // fall to 4 warns again.
    last_warned_minutes = m;
    if (m >= 5) return;
    term::erase_prompt_line(0);
    support::msg_arg5 = static_cast<std::uint16_t>(m < 0 ? 0 : m);
    term::show_macro_text("$RED$Warning: Automatic disconnect in ($5W$) minute");
    term::show_text_line(m == 1 ? "! " : "s! ");
    term::beep();
    term::cancel_display();
}

}  // namespace support
