// Wicket for door authors: the visit of one caller, started from the command line and the
// host's drop file, supervised by the toolkit from start to end (the caller's line and
// carrier, the time limit and the keyboard time-out, the sysop's console with its function
// keys and status rows, chat), and ended by writing the caller's data back to the host.
//
// The host starts a door as
//
//     DOOR CONFIG DROPFILE [LOCAL]
//
// DROPFILE is the host's drop file, told by its name (DOOR.SYS, DOOR32.SYS, SFDOORS.DAT,
// CALLINFO.BBS or USERINFO.DAT), or else PCBoard's system directory. CONFIG is the door's
// own file, or NONE; only a PCBoard start reads it (its first line: I for the
// interrupt-driven serial driver). LOCAL serves the sysop at the console. The caller's line
// is the one Portico takes: COMLINK when set, else the pty or socket the host hands over.
//
// Texts are bytes in the caller's character set (CP437 for most BBS terminals). Once the
// visit is ending (the caller gone, the host's SIGHUP or SIGTERM, the time limit) every
// call returns at once: a door asks carrier() and ends with end_visit().
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#define WICKET_API __attribute__((visibility("default")))

namespace wicket {

struct door_options {
    // The caller log for hosts whose files name none (every host but PCBoard); empty:
    // log() writes nowhere on those hosts.
    std::string caller_log;
    // The interrupt-driven serial driver, else the BIOS serial services. A PCBoard start
    // takes this from CONFIG instead.
    bool interrupt_driver = true;
};

// Reads the caller from the drop file, opens the line and shows the sysop's console. A drop
// file that cannot be read, or is no drop file, ends the program here with exit code 99
// and the reason on the console and on standard error.
WICKET_API void start_visit(int argc, char** argv, const door_options& options = {});

// The caller as the drop file gives them (the sysop, in a LOCAL visit).
WICKET_API std::string caller_name();
WICKET_API int security_level();

// Shown to the caller and on the console as it stands: nothing in it is expanded, so a
// caller's name or answer is safe here.
WICKET_API void show(std::string_view text);
WICKET_API void show_line(std::string_view text);  // then a new line
// The door's own text with the toolkit's macros ($FIRST$, @TIMELEFT@, $RED$ ...) and @X
// colour codes expanded; never give it text that came from the caller.
WICKET_API void show_macro_text(std::string_view text);
// The display file in the variant that suits the caller (its graphics variant NAMEG, its
// language, its level), macros expanded, paused at every page; a missing file shows nothing.
WICKET_API void show_display_file(std::string_view name);

// The door's question (macros expanded, as show_macro_text), then one line of at most
// max_length characters (up to 255) from the toolkit's line editor: the line as typed,
// empty when the visit is ending.
WICKET_API std::string prompt(std::string_view question, std::size_t max_length = 60);

// The minutes the caller has left; the visit ends by itself when they run out.
WICKET_API int minutes_left();
// The caller is still on the line and the visit goes on.
WICKET_API bool carrier();

// One line in the caller log, as it stands.
WICKET_API void log(std::string_view text);

// Ends the visit: what it changed (the minutes left above all) written back to the drop
// file, the line hung up when the caller is gone, the console given back; the program exits
// with the code, by default the caller's security level, as hosts' batch files expect.
[[noreturn]] WICKET_API void end_visit(int exit_code);
[[noreturn]] WICKET_API void end_visit();

}  // namespace wicket
