// platform/line: the caller's line on Linux (this file), telnet, the character sets and the
// control-sequence grammar, and the note for the host, which must never reach that line.
// It may use platform/os only: the emulated PC and the console are built on it.
//
// The caller's line: the real Linux connection that the UART's wire stands for, named by
// COMLINK. "stdio" (the default) is standard input and output, "fd:N" an inherited
// descriptor, a path a serial device with a modem, "listen:ADDR:PORT" one telnet caller
// accepted here; "telnet:" in front of the first three says that the stream speaks telnet.
// Output is batched and written when the batch is full and whenever the main flow waits;
// the line holds at most one batch, and the kernel below it only a little more (a small
// send buffer, or the queue's own count), so that what the caller stops or aborts is not
// already on its way. The caller's XOFF holds the batch; Ctrl-K throws it away.
// The line is gone once the peer has closed or hung up, the host has sent SIGHUP or
// SIGTERM, DTR was dropped on a line without a modem, or nothing could be written for
// line_stall_ms: from then on nothing is read, what is sent is thrown away and the
// carrier is absent.
#pragma once

#include "platform/os/end_signals.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

// What the line holds for the caller, encoded or not: with the ring, what the sysop's
// console may be ahead of the caller.
constexpr std::size_t line_batch_size = 8192;
constexpr std::size_t line_input_size = 8192;  // received bytes not yet taken by the UART
constexpr std::size_t line_read_size = 4096;   // one read from the descriptor
constexpr std::int64_t line_stall_ms = 30000;  // no byte written for this long: gone
// Telnet's own answers not yet sent above which the caller is not read: telnet answers
// every request it reads, so a caller who asks without end and reads nothing must be held
// back by its own connection, not by our memory.
constexpr std::size_t line_reply_limit = 32768;
// What the kernel may hold of the display below the line: 8 KiB. A local socket's send
// buffer is made as small as holds two messages of 4 KiB (the kernel counts each with its
// own bookkeeping); TCP keeps at most line_tcp_unsent bytes unsent; a serial device's
// driver at most line_device_queued (a second at 4800 bps). A pty counts nothing it
// holds: what its other end has not read yet is beyond the line's reach.
constexpr int line_socket_send_buffer = 4160;
constexpr int line_tcp_unsent = 8192;
constexpr int line_device_queued = 512;
constexpr std::int64_t line_final_flush_ms = 2000;  // at hang-up and exit, without progress
constexpr std::int64_t modem_poll_ms = 20;          // a device's modem lines are read this often
constexpr std::int64_t modem_watch_ms = 1000;       // and looked at this often by a wait

enum class line_kind : std::uint8_t { none, stdio, descriptor, device, listener };

// The modem status lines as the UART sees them.
struct modem_lines {
    bool dcd = false;  // carrier: a caller is connected
    bool cts = false;  // the other side takes data
    bool dsr = false;  // the line (modem, socket, terminal) is there
};

inline line_kind line_type = line_kind::none;  // what COMLINK named; none: not opened
inline bool line_telnet = false;               // the stream speaks telnet
inline int line_in_fd = -1;                    // where the caller's bytes are read
inline int line_out_fd = -1;                   // where bytes for the caller are written
inline int line_listen_fd = -1;                // listen: the socket that waits for the caller
inline bool line_connected = false;            // a caller is on the line and it is not gone
inline bool line_is_socket = false;            // shut down rather than left when DTR drops
inline bool line_dtr = true, line_rts = true;  // the control lines the UART drives
inline modem_lines line_modem{};               // the device's lines when last read
inline std::int64_t line_modem_read_ms = -1;   // when they were read
inline std::array<char, line_batch_size> line_batch{};  // bytes from the UART, not encoded
inline std::size_t line_batch_count = 0;
inline std::string line_wire;              // the batch encoded, for the descriptor
inline std::size_t line_wire_sent = 0;     // of line_wire, already written
inline std::string line_replies;           // telnet's own answers, for the descriptor
inline std::size_t line_replies_sent = 0;  // of line_replies, already written
inline bool line_held = false;             // the caller's XOFF holds the display
inline std::int64_t line_progress_ms = 0;  // when output last moved or had nothing to do
inline std::array<std::uint8_t, line_input_size> line_input{};  // received, for the UART
inline std::size_t line_input_start = 0, line_input_end = 0;
inline bool line_after_cr = false;  // the last byte received was CR (a NUL after it goes)
inline std::string line_error;      // why the line could not be opened, when it could not
inline std::string line_default_name = "stdio";  // the line when COMLINK is unset (a drop
                                                 // file may name the host's)
inline bool line_expected = true;  // a caller may come on the line: off for one at the console
// The descriptors' own modes, to restore, are kept in serial_line.cpp with the termios
// headers.

// Opens the line that COMLINK names, once; false (and line_error) when it cannot be opened,
// which leaves a line without a caller.
bool line_open();
// Restores the descriptors' modes and closes what the line opened, after a last flush.
void line_close();
// Whether the descriptor is the caller's line, by device and inode; before the line is
// open, whether it is the file the line COMLINK names would be, unless no caller is
// expected on a line.
bool line_is_on(int fd);
// listen: the address waited on ("127.0.0.1:2323"), empty for other lines.
std::string line_listen_address();
// listen: waits until a caller connects (or an end signal arrives, or sysop_gave_up says so,
// asked at once when sysop_fd, -1 for none, has input), then greets it.
void line_accept_caller(int sysop_fd, bool (*sysop_gave_up)());
// Bytes from the UART's transmitter: how many more the line takes now (what is given to a
// line that is gone is dropped).
inline std::size_t line_batch_room() {
    if (!line_connected) return SIZE_MAX;
    const std::size_t held = line_wire.size() - line_wire_sent + line_batch_count;
    return held < line_batch.size() ? line_batch.size() - held : 0;
}
// Whether one more fits; when none does, what is batched is written first and the caller
// heard. The common case, room in the batch, is decided here; the rest in line_make_room.
bool line_make_room();
inline bool line_output_room() { return line_batch_room() > 0 || line_make_room(); }
inline void line_put(std::uint8_t byte) {
    if (line_connected && line_batch_count < line_batch.size())
        line_batch[line_batch_count++] = static_cast<char>(byte);
}
// A run of them, which must fit the batch's room.
inline void line_put_run(const std::uint8_t* bytes, std::size_t n) {
    if (!line_connected) return;
    std::memcpy(line_batch.data() + line_batch_count, bytes, n);
    line_batch_count += n;
}
// The caller's XOFF (on) and its release: what the line holds for the caller stays held,
// telnet's answers still go.
void line_hold(bool on);
// The caller's Ctrl-K: what the line holds for the caller is thrown away (the rest of a
// character or of a doubled IAC still goes), and so is a terminal's own output queue.
void line_drop_output();
// Writes what is batched, without blocking.
void line_flush();
// The same, but the caller is heard first: what it sent goes to the UART before more of the
// display goes out, so that a Ctrl-S or Ctrl-K in it stops that too (once: a caller who sends
// without end does not hold the display up).
void line_flush_hearing_caller();
// Received bytes for the UART, oldest first.
inline bool line_has_input() { return line_input_start < line_input_end; }
std::uint8_t line_take();
// Reads what the descriptor has, without blocking, when there is room.
void line_poll_input();

// The lines of a device are read from it; any other line is connected and ready until it
// goes (an end signal counts as gone).
modem_lines line_read_modem_status();
inline modem_lines line_modem_status() {
    if (line_connected && line_type != line_kind::device && !end_signalled())
        return {true, true, true};
    return line_read_modem_status();
}
void line_set_control(bool dtr, bool rts);
// The line is gone (see above); pending output is dropped.
void line_hang_up();

// For the waits, input and output apart (standard input and output are two descriptors):
// what the line wants now, and what poll() found.
void line_watch_input(int& fd, short& events);
void line_watch_output(int& fd, short& events);
void line_input_ready(short revents);
void line_output_ready(short revents);
// For the waits: in how many milliseconds the line must be looked at without an event of
// its descriptors (the stall limit of output the caller does not take, a device's modem
// lines, which change without one), -1 for none.
std::int64_t line_due_in_ms();

}  // namespace platform
