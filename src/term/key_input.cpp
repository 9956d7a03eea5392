#include "term/key_input.h"

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "caller/time_accounting.h"
#include "comm/carrier.h"
#include "comm/uart_driver.h"
#include "support/dates.h"
#include "support/delays.h"
#include "support/numbers.h"
#include "support/strings.h"
#include "support/visit_warnings.h"
#include "sysop/chat.h"
#include "sysop/function_keys.h"
#include "sysop/status_line.h"
#include "term/local_screen.h"
#include "term/output.h"

namespace term {

namespace {

// The next key of the sysop's input file, or -1 when the file has ended (and is closed).
int input_file_key() {
    if (support::text_eof(input_file)) {
        support::close_text(input_file);
        input_file_active = false;
        return -1;
    }
    last_key_remote = false;
    return support::read_char(input_file);
}

// Seconds of the wait at which the status rows are redrawn and the time-out warns.
bool marked_second(std::int32_t elapsed) {
    std::int32_t s = elapsed % 60;
    return s == 2 || s == 30 || s == 55 || s == 58;
}

std::uint8_t wait_for_key() {
    std::int32_t start = support::seconds_now();
    std::int32_t last = 0;
    const std::int16_t limit = static_cast<std::int16_t>(60 * caller::keyboard_timeout);
    while (true) {
        caller::check_time_limit();
        if (caller::end_requested) return lost_key;
        if (local_key_pressed()) {
            last_key_remote = false;
            std::uint8_t key = read_local_key();
            if (key == 0) {
                sysop::read_sysop_key();
                return no_key;
            }
            return key == lost_key ? no_key : key;
        }
        if (line_count >= 2000) return ctrl_k;
        if (caller::local_mode) {
            comm::carrier_check();  // a local visit ends only when the host says so
            if (caller::end_requested) return lost_key;
        } else {
            last_key_remote = true;
            if (!comm::com_carrier()) {
                comm::carrier_check();
                if (!comm::com_carrier()) return lost_key;
            }
            if (comm::com_ready()) {
                std::uint8_t key = comm::com_receive();
                if (key != lost_key) return key;
            }
        }
        std::int32_t now = support::seconds_now();
        std::int32_t elapsed = now - start;
        if (elapsed < 0 || elapsed > 9999) {  // midnight passed, or the clock was set
            elapsed = 0;
            start = now;
        }
        if (elapsed == last) {
            support::give_time();
        } else {
            if (limit > 0 && elapsed >= limit) {
                keyboard_expired();
                return lost_key;
            }
            if (marked_second(elapsed)) {
                sysop::draw_status_line(0);
                if (elapsed >= 55 && sysop::chat_active) start = now;  // no time-out in chat
                if (limit > 0 && limit - elapsed < 90) beep();
            }
        }
        last = elapsed;
    }
}

void show_backspace() { show_text("\b \b"); }

void add_char(support::pstr<255>& buffer, int max_len, bool echo, std::uint8_t ch) {
    ch = filter_char(ch);
    if (ch == 0) return;
    if (static_cast<int>(buffer.size()) >= max_len) {
        show_text("\a\x18\b \b");
        return;
    }
    if (where_x() > 79) new_line();
    buffer += static_cast<char>(ch);
    output_char(echo ? static_cast<char>(ch) : '.');
}

// What is being edited, after the prompt: a prompt starts a new page.
void show_buffer(const support::pstr<255>& buffer) {
    line_count = 1;
    output_default_color();
    output_text(buffer);
}

// The prompt and what was typed, again on a fresh line after an abort.
void redraw(const support::pstr<255>& saved, const support::pstr<255>& buffer) {
    local_keys.clear();
    output_char('\r');
    output_text(saved);
    show_buffer(buffer);
}

}  // namespace

void init_key_input() {
    if (input_file_active) support::close_text(input_file);
    input_file_active = false;
    last_key_remote = false;
    last_key_cr = false;
}

std::uint8_t get_key() {
    const char activity = caller::activity_code;
    std::uint8_t key;
    if (!local_keys.empty()) {
        key = static_cast<std::uint8_t>(local_keys[0]);
        local_keys = local_keys.view().substr(1);
    } else {
        int from_file = input_file_active ? input_file_key() : -1;
        if (from_file >= 0) {
            key = static_cast<std::uint8_t>(from_file);
        } else {
            comm::com_drain();
            comm::xoff_char = 255;  // Ctrl-S typed at a prompt is an ordinary key
            key = wait_for_key();
        }
    }
    set_activity(activity);
    if (key == no_key) return key;
    const bool after_cr = last_key_cr;
    last_key_cr = key == '\r';
    return key == '\n' && !after_cr ? '\r' : key;
}

void keyboard_expired() {
    new_line();
    show_and_log("Keyboard Time Expired!", true);
    caller::end_requested = true;
}

void edit_line(support::pstr<255>& buffer, int max_len, bool echo) {
    const support::pstr<255> saved = current_line;
    if (line_count > 3000)  // a Ctrl-K came before the prompt
        redraw(saved, buffer);
    else
        show_buffer(buffer);
    sysop::check_chat_request();
    while (true) {
        support::check_auto_disconnect();
        if (line_count >= 2000) redraw(saved, buffer);
        std::uint8_t key = get_key();
        if (key == '\r') break;
        switch (key) {
            case '\n':
            case no_key:
                break;
            case '\b':
            case 127:
                if (!buffer.empty()) {
                    buffer.truncate(buffer.size() - 1);
                    show_backspace();
                }
                break;
            case 27:
                while (!buffer.empty()) {
                    buffer.truncate(buffer.size() - 1);
                    show_backspace();
                }
                break;
            case '\t':
                do {
                    add_char(buffer, max_len, echo, ' ');
                } while (static_cast<int>(buffer.size()) < max_len && buffer.size() % 4 != 0);
                break;
            case ctrl_k:
                abort_output();
                break;
            case lost_key:
                comm::carrier_check();
                buffer = "\xE3";
                return;
            default:
                if (key >= 32)
                    add_char(buffer, max_len, echo, key);
                else
                    show_text("\x18\x18\x18\b\b\b   \b\b\b");
                break;
        }
        if (caller::end_requested) break;
    }
    current_line = saved.str() + buffer.str();
}

void read_line(support::pstr<255>& buffer, int max_len) {
    buffer.clear();
    edit_line(buffer, max_len, true);
}

std::uint8_t filter_char(std::uint8_t ch) {
    if (caller::pass_all_chars) return ch;
    auto in = [ch](int lo, int hi) { return ch >= lo && ch <= hi; };
    if (in(0, 7) || in(10, 12) || in(14, 26) || ch == 30 || in(128, 168) || in(224, 246) ||
        in(251, 255))
        return 0;
    return ch;
}

std::string next_word(support::pstr<255>& text) {
    text = support::ltrim(support::rtrim(text));
    std::size_t stop = 0;
    while (stop < text.size() && static_cast<unsigned char>(text[stop]) > 32 && text[stop] != ';' &&
           text[stop] != ',')
        ++stop;
    std::string word(text.view().substr(0, std::min<std::size_t>(stop, 128)));
    text = text.view().substr(std::min(stop + 1, text.size()));
    return word;
}

void take_command_word() {
    if (line_count >= 1000 && line_count < 2000) line_count = 1;
    caller::command_word = next_word(caller::input_line);
    caller::command_number = support::digits_value16(caller::command_word);
}

void push_back_word() {
    if (!caller::command_word.empty())
        caller::input_line = caller::command_word.str() + " " + caller::input_line.str();
    caller::input_line = support::rtrim(caller::input_line);
}

void set_activity(char code) {
    if (code == caller::activity_code) return;
    caller::activity_code = code;
    sysop::draw_status_line(0);
}

}  // namespace term
