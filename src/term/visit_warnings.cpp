/*
 * Counts invalid answers and watches the minutes left, and ends the visit by setting
 * caller::end_requested; nothing here exits by itself. The countdown only warns, while the other
 * two checks can end the visit. All three keep their state in the header's variables, which
 * init_visit_warnings sets back before a visit.
 */
#include "term/visit_warnings.h"

#include "caller/caller_state.h"
#include "caller/time_accounting.h"
#include "support/message_args.h"
#include "term/output.h"

namespace term {

namespace {
bool checking_time_limit = false;  // re-entry guard: a nested call returns at once
}  // namespace

void init_visit_warnings() {
    input_error_count = 0;
    last_warned_minutes = 99;
    chat_active = false;
    checking_time_limit = false;
}

void count_input_error(int limit) {
    if (limit < 1) {
        input_error_count = 0;
        return;
    }
    ++input_error_count;
    if (input_error_count >= limit) {
        new_line();
        show_and_log("Excessive Input Errors!", true);
        caller::end_requested = true;
    }
}

void check_auto_disconnect() {
    std::int16_t m = caller::minutes_left();
    // One warning per minute value: at 4 the first call warns, and later calls return here until
    // the value becomes 3.
    if (m == last_warned_minutes || caller::exit_mode != '-') return;
    last_warned_minutes = m;
    if (m >= 5) return;
    erase_prompt_line(0);
    support::msg_arg5 = static_cast<std::uint16_t>(m < 0 ? 0 : m);
    show_macro_text("$RED$Warning: Automatic disconnect in ($5W$) minute");
    show_text_line(m == 1 ? "! " : "s! ");
    beep();
    cancel_display();
}

void check_time_limit() {
    if (checking_time_limit) return;
    checking_time_limit = true;
    const char mode = caller::exit_mode;
    if ((mode == '-' || mode == 'N') && !chat_active && caller::minutes_left() <= 0 &&
        !caller::end_requested) {
        // Set before the output, so that code reached from it already sees the visit as ending.
        caller::end_requested = true;
        new_line();
        show_and_log("Time Limit Exceeded!", true);
    }
    checking_time_limit = false;
}

}  // namespace term
