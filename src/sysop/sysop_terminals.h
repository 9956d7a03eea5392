// The sysop's terminals as the visit sees them: a console dropped for not reading is
// noted in the log, and the visit's console is served on its node's socket, so that a
// sysop can attach to it from any terminal.
#pragma once

#include <string>
#include <string_view>

namespace sysop {

constexpr std::string_view console_dropped_text = "Console stopped reading: closed for this visit";

// The node as the sysop's terminals know it: its number, or number-pid when a live visit
// has the number already (node<label>.sock); empty until served.
inline std::string node_label;

// What watching sysops are told runs while no door does: the menu; empty for the
// program's own name (a door on the toolkit).
inline std::string visit_doing;

// Registers what the platform's console tells the visit; nothing served yet.
void init_sysop_terminals();
// Once the caller is known: the console served as node<N>.sock, N the node's number (0
// without one). A live visit on the same number, or a run directory that cannot be used,
// is noted in the log.
void serve_sysop_terminals();
// One line for the sysop, about the visit's terminals: in the caller log when the board
// has one, otherwise in the error log.
void log_terminal_note(std::string_view text);

}  // namespace sysop
