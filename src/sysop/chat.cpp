#include "sysop/chat.h"

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "display/display_file.h"
#include "support/dates.h"
#include "support/message_args.h"
#include "support/numbers.h"
#include "support/standard_output.h"
#include "support/strings.h"
#include "sysop/node_status.h"
#include "sysop/record_file.h"
#include "term/hooks.h"
#include "term/key_input.h"
#include "term/local_screen.h"
#include "term/output.h"
#include "term/visit_warnings.h"

namespace sysop {

namespace {

constexpr std::uint8_t esc = 27;
constexpr int wrap_column = 68;   // a word begun beyond it starts a new line
constexpr int break_column = 78;  // nothing is written beyond the column after it
constexpr std::int32_t seconds_a_day = 86400;

// One key of the chat, echoed in the colour of the side that typed it.
void chat_key(std::uint8_t key, std::uint8_t previous) {
    term::show_macro_text(term::last_key_remote ? "$WHITE$" : "$GREEN$");
    const int column = term::where_x();
    switch (key) {
        case '\n':
        case 26:
        case esc:
        case term::no_key: break;
        case ' ':
            if (column > break_column)
                term::new_line();
            else
                term::output_spaces(1);
            break;
        case '\b':
        case 127:
            if (column > 1) term::show_text("\b \b");
            break;
        case '\r': term::new_line(); break;
        default:
            if ((previous == ' ' && column > wrap_column) || column > break_column)
                term::new_line();
            term::output_char(static_cast<char>(key));
            break;
    }
}

void announce_request(const node_rec& rec, std::uint16_t from_node) {
    term::erase_prompt_line(0);
    support::msg_arg3 = caller::field_text(rec.name);
    support::msg_arg5 = from_node;
    term::show_macro_text("$RED$($3$) on node ($5W$) wants to CHAT with you!");
    term::beep();
    term::new_line();
    display::show_display_file("WIKREQ");
    chat_requests_on = false;
    term::cancel_display();  // the prompt being read is drawn again
}

}  // namespace

void init_chat() {
    term::chat_request_hook = check_chat_request;
    chat_requests_on = true;
    last_node_poll = 0;
}

void sysop_chat() {
    if (term::chat_active) return;
    term::chat_active = true;
    // The local screen shows the chat even when the sysop had switched the display off.
    caller::pcbsys.display_flag = {'-', '1'};
    term::new_line();
    term::new_line();
    support::standard_output("Press (ESC) to exit chat mode.  ");
    term::show_and_log("Sysop CHAT active at @SYSTIME@", true);
    display::show_display_file("WIKCHAT");
    std::uint8_t previous = '?';
    while (true) {
        term::line_count = 1;  // a chat never stops at "More:"
        term::set_activity('7');
        const std::uint8_t key = term::get_key();
        // The visit is ending: that is no key to show.
        if (key == term::lost_key) break;
        chat_key(key, previous);
        previous = key;
        // The caller's Esc does not end the chat, the sysop's does.
        if (key == esc && !term::last_key_remote) break;
    }
    term::new_line();
    term::show_and_log("Sysop CHAT ended at @SYSTIME@", true);
    term::new_line();
    term::chat_active = false;
}

void check_chat_request() {
    if (!caller::network || !chat_requests_on) return;
    std::int32_t now = support::seconds_now();
    if (now < last_node_poll) now += seconds_a_day;
    if (last_node_poll + caller::node_poll_seconds > now) return;
    last_node_poll = now;

    rec_file f;
    rec_open(f, support::saved_or_empty(caller::node_status_file), node_buffer_records,
             sizeof(node_rec));
    if (rec_status) return;
    const std::int32_t own = support::digits_value(support::saved_or_empty(caller::node_name));
    node_rec rec;
    while (rec_read(f, rec), !rec_status) {
        if (empty_node(rec) || support::digits_value(std::string_view(rec.status.data(), 2)) != own)
            continue;
        announce_request(rec, rec_position(f));
    }
    rec_close(f);
}

}  // namespace sysop
