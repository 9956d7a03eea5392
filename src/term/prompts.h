// Prompts with one look and one reading path, and the page pause.
#pragma once

#include <string_view>

namespace term {

// On while the log-off screen is shown: a display goes on although the visit is ending,
// and nothing checks the carrier or the time again (each event is logged once).
inline bool display_after_end = false;

void init_prompts();

// "(... used, ... left) " in colour, before a prompt.
void show_time_prefix(bool with_used);
// "$YELLOW$" prompt " $GREEN$" options, without a line end; nothing once the visit is ending.
void show_prompt(std::string_view prompt, std::string_view options);
// Reads input_line, upper-cased; a line ending in " NS" or ";NS" loses it and goes
// non-stop. `erase` blanks the prompt line afterwards, otherwise a new line follows.
void read_input(bool erase);
void read_input_line();
void prompt_line(std::string_view prompt, std::string_view options);
void prompt_none(std::string_view prompt);
void prompt_and_read(std::string_view prompt, std::string_view options);
// "Press (Enter) to continue:"; what the caller types stays in input_line.
void press_enter();
// press_enter before a transfer, unless the caller is an expert or nothing was shown.
void pause_if_needed();
// The caller's page length: the host's, or, where the drop file gives none, the height of
// the caller's window (the page's lines and the "More:" prompt's row).
int page_length();
// The next more_check finds the page full.
void force_more();
// At a full page asks "More:"; true when the display is to stop (at once when the visit is
// ending, unless display_after_end).
bool more_check();

}  // namespace term
