// The sysop's terminals as the visit sees them: a console dropped for not reading is
// noted in the log.
#pragma once

#include <string_view>

namespace sysop {

constexpr std::string_view console_dropped_text = "Console stopped reading: closed for this visit";

// Registers what the platform's console tells the visit.
void init_sysop_terminals();
// One line for the sysop, about the visit's terminals: in the caller log when the board
// has one, otherwise in the error log.
void log_terminal_note(std::string_view text);

}  // namespace sysop
