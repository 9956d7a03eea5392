#include "term/prompts.h"

#include <algorithm>
#include <string>

#include "caller/caller_state.h"
#include "caller/time_accounting.h"
#include "comm/carrier.h"
#include "platform/line/telnet_codec.h"
#include "support/strings.h"
#include "term/hooks.h"
#include "term/key_input.h"
#include "term/local_screen.h"
#include "term/output.h"
#include "term/visit_warnings.h"

namespace term {

using caller::command_word;
using caller::input_line;

void show_time_prefix(bool with_used) {
    // Part of a prompt: once the visit is ending there is none.
    if (caller::end_requested) return;
    // The minutes are those of now: in a visit whose time never runs out ('K') nothing
    // else computes them, and a prompt that shows 0 left would be plainly wrong.
    caller::minutes_left();
    show_macro_text(with_used ? "$YELLOW$($GREEN$@TIMEUSED@ used, $RED$@TIMELEFT@ left$YELLOW$) "
                              : "$YELLOW$($RED$@TIMELEFT@ left$YELLOW$) ");
}

void show_prompt(std::string_view prompt, std::string_view options) {
    // Nobody is left to answer: the wait that follows returns at once.
    if (caller::end_requested) return;
    show_macro_text("$YELLOW$" + std::string(prompt.substr(0, 80)) + " $GREEN$" +
                    std::string(options.substr(0, 80)));
}

void read_input(bool erase) {
    read_line(input_line, 255);
    input_line = support::upcase_str(input_line);
    if (erase)
        erase_prompt_line(static_cast<int>(input_line.size()), edited_rows_above);
    else
        new_line();
    int p = 0;  // 1-based position of the suffix, 0 when none
    std::string_view line = input_line;
    std::size_t at = line.find(" NS");
    if (at == std::string_view::npos) at = line.find(";NS");
    if (at != std::string_view::npos) p = static_cast<int>(at) + 1;
    if (p > 0 && static_cast<int>(line.size()) == p + 2) {
        input_line.truncate(static_cast<std::size_t>(p - 1));
        line_count = line_count_non_stop;
    }
}

void read_input_line() { read_input(false); }

void prompt_line(std::string_view prompt, std::string_view options) {
    show_prompt(prompt, options);
    read_input(false);
}

void prompt_none(std::string_view prompt) { prompt_line(prompt, "(Enter)=none? "); }

void prompt_and_read(std::string_view prompt, std::string_view options) {
    show_prompt(prompt, options);
    read_input(true);
    translate_input("WIKXMORE");
    line_count = 1;
}

void press_enter() {
    new_line();
    command_word.clear();
    input_line.clear();
    prompt_and_read("Press (Enter) to continue:", "");
}

void pause_if_needed() {
    if (caller::user.expert_mode != 'Y' && line_count >= 2 && line_count < line_count_stopped &&
        !caller::no_pause)
        press_enter();
}

int page_length() {
    const int rows = platform::caller_window.rows;
    if (!caller::page_length_given && rows > 0) return std::min(rows, 255);
    return caller::user.page_length;
}

void force_more() {
    cursor_moved = false;
    line_count = static_cast<std::int16_t>(page_length() + 1);
}

void init_prompts() { display_after_end = false; }

bool more_check() {
    if (display_after_end) return line_count >= 1000;
    // A display without line ends comes here too: the host's end signal stops it.
    comm::carrier_check();
    check_time_limit();
    if (caller::end_requested || line_count >= line_count_stopped) return true;
    // A display that positioned the cursor has filled the page down to that row; a count
    // this high already is not a page's worth.
    constexpr std::int16_t resync_below = 100;
    int row = where_y();
    if (cursor_moved && row > 1 && row < text_rows && line_count > 1 && line_count < resync_below)
        line_count = static_cast<std::int16_t>(row + 1);
    const int page = page_length();
    if (caller::no_pause || line_count <= page || page <= 5) return false;

    const support::pstr<255> saved_input = input_line;
    support::pstr<255> kept_input = saved_input;
    const support::pstr<255> saved_word = command_word;
    const support::pstr<30> saved_color = current_color;
    const std::int16_t saved_errors = term::input_error_count;
    term::count_input_error(0);

    bool stop = false;
    while (true) {
        term::count_input_error(20);
        // The visit ended at the prompt, in the help asked for there, or with this prompt.
        if (caller::end_requested) {
            stop = true;
            line_count = line_count_stopped;
            break;
        }
        line_count = 1;
        if (caller::exit_mode != 'K') show_time_prefix(false);
        prompt_and_read("More:", "(Enter) or (Y)es, (N)o, (NS)non-stop? ");
        line_count = 1;
        take_command_word();
        char first = command_word.first();
        if (command_word.empty() || first == 'Y') break;
        if (first != 'N' && first != 'F' && first != '?') {
            push_back_word();  // a new command: it waits for the next prompt
            command_word = "NO";
            first = 'N';
        }
        if (first == 'N' || caller::end_requested) {
            if (command_word.size() > 1 && command_word[1] == 'S') {
                line_count = line_count_non_stop;
                break;
            }
            if (!input_line.empty()) kept_input = input_line;
            stop = true;
            line_count = line_count_stopped;
            break;
        }
        if (command_word == "?")
            show_help("WIKMORE");
        else if (first == 'F')
            input_line.clear();
    }

    term::input_error_count = saved_errors;
    input_line = kept_input;
    command_word = saved_word;
    current_color = saved_color;
    output_text(current_color);
    cursor_moved = false;
    return stop;
}

}  // namespace term
