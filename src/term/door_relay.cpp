#include "term/door_relay.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "comm/carrier.h"
#include "comm/uart_driver.h"
#include "platform/line/line_charset.h"
#include "platform/line/serial_line.h"
#include "platform/os/clock.h"
#include "platform/os/waits.h"
#include "platform/pc/pc_uart.h"
#include "support/capture.h"
#include "support/dates.h"
#include "support/runtime_error.h"
#include "support/standard_output.h"
#include "support/text_file.h"
#include "term/hooks.h"
#include "term/key_input.h"
#include "term/local_screen.h"
#include "term/output.h"
#include "term/visit_warnings.h"

namespace term {

namespace {

constexpr char door_activity = 'D';  // the status rows' code while a door runs
bool sources_registered = false;

// The door's side of the waits: its output while the line has taken what came before,
// its terminal's room while keys wait for it, its end.
void watch_output(int& fd, short& events) {
    const door_relay_state& r = door_relay;
    if (!r.door || r.door_hung_up) return;
    short wanted = 0;
    if (r.to_caller.empty()) wanted |= POLLIN;
    if (!r.keys.empty()) wanted |= POLLOUT;
    fd = r.door->master;
    events = wanted;
}

void watch_end(int& fd, short& events) {
    if (!door_relay.door || door_relay.door->exited < 0) return;
    fd = door_relay.door->exited;
    events = POLLIN;
}

// The relay's loop does the work once the wait has returned.
void nothing_to_do(short) {}

void register_sources() {
    if (sources_registered) return;
    sources_registered = true;
    platform::add_wait_source({watch_output, nothing_to_do});
    platform::add_wait_source({watch_end, nothing_to_do});
}

void for_door(std::string_view cp437) {
    std::string& keys = door_relay.keys;
    if (door_relay.charset == door_charset::utf8)
        platform::append_typed_utf8(keys, cp437);
    else
        keys.append(cp437);
    if (keys.size() > door_keys_limit) keys.resize(door_keys_limit);  // a door that reads nothing
}

// As much of what the door wrote as the caller's line takes now.
void send_to_caller() {
    std::string& out = door_relay.to_caller;
    std::size_t sent = 0;
    while (sent < out.size() && platform::line_output_room()) {
        if (!platform::line_connected) {
            sent = out.size();  // nobody to send it to
            break;
        }
        const std::size_t n = std::min(out.size() - sent, platform::line_batch_room());
        platform::line_put_run(reinterpret_cast<const std::uint8_t*>(out.data() + sent), n);
        sent += n;
    }
    out.erase(0, sent);
}

// What the door wrote, read while the line keeps up with it. False once the terminal has
// nothing more for now.
bool read_door() {
    platform::door_process& door = *door_relay.door;
    char buf[door_read_size];
    while (!door_relay.door_hung_up && door_relay.to_caller.empty()) {
        const ssize_t n = ::read(door.master, buf, sizeof buf);
        if (n > 0) {
            door_wrote({buf, static_cast<std::size_t>(n)});
            send_to_caller();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EIO: every holder of the door's terminal has closed it.
        if (n == 0 || errno != EAGAIN) door_relay.door_hung_up = true;
        return false;
    }
    return !door_relay.door_hung_up;
}

void write_door() {
    std::string& keys = door_relay.keys;
    if (keys.empty() || door_relay.door_hung_up) return;
    const ssize_t n = ::write(door_relay.door->master, keys.data(), keys.size());
    if (n > 0) keys.erase(0, static_cast<std::size_t>(n));
}

// What the caller sent, while the card takes nothing: for the door.
void take_caller_bytes() {
    while (platform::line_has_input()) caller_byte_for_door(platform::line_take());
}

// What the card received before the door began or while the sysop acted (chat reads the
// caller through it): typed ahead, for the door.
void take_received_bytes() {
    while (comm::rx_count > 0 && comm::com_ready()) caller_byte_for_door(comm::com_receive());
}

// A sysop's function key: chat and the like talk to the caller through the card.
void act_on_key(std::uint8_t scan) {
    platform::uart_rx_held = false;
    act_on_sysop_key(scan);
    platform::uart_rx_held = true;
    take_received_bytes();
}

void take_sysop_keys() {
    while (!caller::end_requested && local_key_pressed()) {
        const std::uint8_t key = read_local_key();
        if (key == 0)
            act_on_key(read_local_key());
        else if (key != lost_key)
            sysop_key_for_door(key);
    }
    // A sysop's text (Shift-F1 ...) is typed into the door.
    while (!local_keys.empty()) {
        sysop_key_for_door(static_cast<std::uint8_t>(local_keys[0]));
        local_keys = local_keys.view().substr(1);
    }
}

bool caller_gone() {
    if (caller::local_mode) {
        comm::carrier_check();  // a local visit ends only when the host says so
    } else if (!comm::com_carrier()) {
        comm::carrier_check();
        return true;
    }
    return caller::end_requested;
}

void relay(platform::door_process& door) {
    const std::int16_t limit = static_cast<std::int16_t>(60 * caller::keyboard_timeout);
    std::int32_t start = support::seconds_now(), last = 0;
    while (true) {
        // The warning first: the last of them comes as the time runs out.
        check_auto_disconnect();
        check_time_limit();
        if (caller::end_requested || caller_gone()) return;
        const std::size_t keys_before = door_relay.keys.size();
        take_sysop_keys();
        take_caller_bytes();
        if (caller::end_requested) return;
        // A key restarts the time-out, as at a prompt.
        if (door_relay.keys.size() != keys_before) start = support::seconds_now();
        send_to_caller();
        read_door();
        write_door();
        if (platform::door_finished(door)) return;

        const std::int32_t now = support::seconds_now();
        std::int32_t elapsed = now - start;
        if (elapsed < 0 || elapsed > 9999) {  // midnight passed, or the clock was set
            elapsed = 0;
            start = now;
        }
        if (elapsed != last && idle_second(elapsed, limit)) return;
        last = elapsed;
        platform::wait_for_input(platform::next_second_boundary());
    }
}

// What the door wrote before it ended, all of it on its way to the caller; what the door
// left running may write on, and is heard for door_hang_up_ms at most.
void last_output() {
    const std::int64_t until = platform::monotonic_ms() + platform::door_hang_up_ms;
    while (read_door() || !door_relay.to_caller.empty()) {
        if (caller_gone() || platform::monotonic_ms() >= until) break;
        platform::wait_for_input(until);
        send_to_caller();
    }
    platform::wait_for_input(platform::monotonic_ms());
}

}  // namespace

void init_door_relay() {
    door_relay = door_relay_state{};
    running_door.clear();
}

platform::door_size door_window() { return {}; }

platform::door_outcome relay_door(std::string_view path, std::string_view name,
                                  const std::vector<std::string>& env, door_charset charset) {
    register_sources();
    comm::com_drain();  // what the menu said goes first
    platform::door_process door;
    if (!platform::start_door(path, env, door_window(), door)) return door.outcome;
    door_relay = door_relay_state{};
    door_relay.door = &door;
    door_relay.charset = charset;
    door_relay.after_cr = last_key_cr;
    running_door = name;
    const char activity = caller::activity_code;
    set_activity(door_activity);
    take_received_bytes();
    platform::uart_rx_held = true;
    relay(door);
    if (!caller::end_requested) last_output();
    platform::uart_rx_held = false;
    platform::end_door(door, platform::door_hang_up_ms);
    // Nothing typed for the door is kept for the menu.
    local_keys.clear();
    last_key_cr = false;
    door_relay = door_relay_state{};
    running_door.clear();
    set_activity(activity);
    return door.outcome;
}

void caller_byte_for_door(std::uint8_t b) {
    const bool rest_of_enter = door_relay.after_cr && (b == '\n' || b == 0);
    door_relay.after_cr = b == '\r';
    if (rest_of_enter) return;
    const char c = static_cast<char>(b);
    if (platform::line_charset != platform::charset::utf8) return for_door({&c, 1});
    std::string cp437;
    platform::append_cp437(cp437, door_relay.typed, {&c, 1}, 0);
    for_door(cp437);
}

void sysop_key_for_door(std::uint8_t b) {
    const char c = static_cast<char>(b);
    for_door({&c, 1});
}

void door_wrote(std::string_view bytes) {
    std::string cp437;
    if (door_relay.charset == door_charset::utf8) {
        platform::append_cp437(cp437, door_relay.written, bytes, '?');
        bytes = cp437;
    }
    if (!caller::local_mode) door_relay.to_caller.append(bytes);
    if (support::capture_open) support::check_io(support::write_text(support::capture_file, bytes));
    if (caller::flag_on(caller::pcbsys.display_flag)) support::standard_output(bytes);
}

}  // namespace term
