// The visit's console served on a Unix socket, so that a sysop can watch and take over the
// node from any terminal (`portico --attach`): each attached terminal gets the screen as
// the console shows it, for its own size, and one of them at a time is the sysop's
// keyboard; the others watch. A terminal that stops reading misses frames and is let go
// after a minute; nobody attached costs nothing but the listening descriptor in the waits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/output_queue.h"
#include "platform/console/terminal_view.h"

namespace platform {

constexpr std::size_t max_attached = 8;            // terminals at once, listings included
constexpr std::int64_t attached_stall_ms = 60000;  // behind this long: disconnected
constexpr std::int64_t greeting_ms = 10000;        // to say who it is after connecting
constexpr std::size_t max_pending_keys = 256;      // typed, waiting for the keyboard
constexpr std::string_view watch_note = " Watching only";

// What `portico --attach` lists of a visit, and what watchers are told of it.
struct visit_about {
    std::string caller;  // CP437
    int level = 0;
    int minutes_left = 0;
    int minutes_on = 0;
    std::string door;              // CP437; empty while the menu runs
    std::string program;           // what runs when no door does: the menu, a door on the toolkit
    std::int64_t last_key_ms = 0;  // monotonic: when the visit last took a key
    bool operator==(const visit_about&) const = default;
};

enum class terminal_role : std::uint8_t { greeting, sysop, listing };

struct attached_terminal {
    int fd = -1;  // -1: the slot is free
    int id = 0;   // its keys' source (keyboard.h)
    terminal_role role = terminal_role::greeting;
    std::int64_t connected_ms = 0;
    terminal_view view;
    output_queue out;      // frames and messages it has not taken yet
    std::string in;        // received, not yet a whole message
    std::string keys;      // typed, waiting for room in the keyboard
    bool closing = false;  // let go once out is sent (a listing answered, a refusal)
    bool watcher = false;  // types only once it has taken the keyboard; told the visit's state
    bool told = false;     // the watcher has been told what follows
    bool told_typing = false;
    visit_about told_about;
};

inline int listen_fd = -1;       // the socket, -1 when not served
inline std::string socket_path;  // its name, removed on every way out
inline std::array<attached_terminal, max_attached> attached_terminals{};
inline int typist_id = 0;         // the attached sysop whose keys count, 0 for none
inline int next_terminal_id = 1;  // the id of the next terminal to connect
// What a listing says of the visit; filled in by the visit, which knows its caller.
inline visit_about (*visit_about_hook)() = nullptr;

struct served_socket {
    std::string path;         // empty when not served
    bool name_taken = false;  // a live visit holds node<N>.sock: this one has its own name
    std::string label;        // the node as `portico --attach` takes it
    std::string error;        // why it is not served
};

// Closes what is served, without a word to the attached terminals.
void init_console_server();
// $PORTICO_RUN, else $XDG_RUNTIME_DIR/portico, else /tmp/portico-<uid>.
std::string console_run_dir();
// The socket name of a node label in the directory: node<label>.sock.
std::string console_socket_name(std::string_view dir, std::string_view label);
// The node label of a name in the directory (node<label>.sock), as it stands (whoever made
// the name); empty for any other name.
std::string console_socket_label(std::string_view file_name);
// A label as the sockets are named: letters, digits and '-', at most 20.
bool valid_node_label(std::string_view label);
// Serves node<N>.sock in the run directory (created 0700; the socket 0600). A socket that
// nobody answers any more is replaced; one that a live visit answers is left, and this
// visit serves node<N>-<pid>.sock instead.
served_socket serve_console(std::string_view node);
// The attached terminal that typed the key read last, when it is still attached: -1 if
// none (the console's keys, or one that went).
int typing_terminal();
// The sysop's shell on the typist's terminal: the pty master goes to it (everything shown
// before first); false when that cannot be.
bool lend_terminal(int slot, int pty_master);
// The shell has ended: the terminal is told, and drawn whole with its next frame.
void take_terminal_back(int slot);
// The terminal's size, for the shell's pty.
int terminal_rows(int slot);
int terminal_cols(int slot);
// Every attached terminal sees the end (the last screen, its exit code), then the socket
// is closed and removed. The exit hook.
void stop_serving();

}  // namespace platform
