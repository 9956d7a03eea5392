#include "caller/pcbsys_exchange.h"

#include <cstring>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "support/checked_io.h"
#include "support/dates.h"
#include "support/dos_files.h"
#include "support/fatal.h"
#include "support/message_args.h"

namespace caller {

namespace {

constexpr std::uint16_t two_blanks = 8224;  // "  " as a user number
constexpr std::uint16_t minus_one = 12589;  // "-1"

// A failed read leaves nothing read, so the write-back writes nothing that was not.
std::uint16_t read_count(int got) { return got < 0 ? 0 : static_cast<std::uint16_t>(got); }

// The record's conference: its byte, or its word when the byte is 255 (so a conference
// above 255 goes back to PCBOARD.SYS as the host wrote it, not as 255).
std::int32_t user_conference() {
    return user.last_conference == 255 ? static_cast<std::int32_t>(user.last_conference_word)
                                       : user.last_conference;
}

}  // namespace

void load_pcbsys() {
    int handle = support::open_file_or_fail(pcbsys_path, 0, 9990);
    // One lock for both reads, which then take none of their own.
    support::dos_lock(handle, 0, sizeof pcbsys + pcbsys_extra_size, false);
    std::memset(&pcbsys, 0, sizeof pcbsys);
    pcbsys_len1 = read_count(support::dos_read(handle, &pcbsys, sizeof pcbsys));
    pcbsys_len2 = read_count(support::dos_read(handle, pcbsys_extra.data(), pcbsys_extra_size));
    support::dos_close(handle);

    std::uint16_t number = pcbsys.user_number;
    if (static_cast<unsigned char>(pcbsys.full_name[0]) <= 32 || number == two_blanks ||
        number == minus_one) {
        if (exit_mode == '-' || exit_mode == 'N' || exit_mode == 'R')
            support::dos_delete(door_bat_path);
        support::msg_arg6 = number;
        support::report_error("Not Logged In or Invalid User Number in PCBOARD.SYS! U=$6W$");
    }
    local_mode = pcbsys.connect_speed[0] == 'L';
    baud_text = field_text(pcbsys.connect_speed);
    graphics_on = pcbsys.graphics_mode == 'Y';
    first_name = field_text(pcbsys.first_name);
    language = field_text(pcbsys.language);
}

void load_user() {
    auto index = static_cast<std::uint16_t>(pcbsys.user_number - 1);
    support::read_record(users_file_name(9999), index, user);
    page_length_given = true;
    user_as_read = user;
    security_level = user.security;
    if (check_expiry && user.expiry_date[0] != '0' &&
        std::string_view(user.expiry_date.data(), 6) < support::today_yymmdd())
        security_level = user.expired_security;
    int conference = user_conference();
    current_conference =
        static_cast<std::int16_t>(conference < 0 || conference > max_conference ? 0 : conference);
    caller_name = field_text(pcbsys.full_name);
}

void save_pcbsys() {
    // Written whole or not at all: a write that fails ends the program (the fatal path
    // removes the new file), and the host's file stays as it was.
    int handle = support::dos_create_replacement(pcbsys_path);
    if (handle == -1) support::cant_open(112);
    pcbsys.conf_word = static_cast<std::uint16_t>(user_conference());
    // The image as long as the host's was, and the bytes it held beyond ours.
    support::write_exact(handle, support::bytes_of(pcbsys).first(pcbsys_len1));
    support::write_exact(handle, support::bytes_of(pcbsys_extra).first(pcbsys_len2));
    support::finish_exact(handle);
}

void save_pcbsys_logged_off() {
    std::memset(reinterpret_cast<char*>(&pcbsys) + 9, ' ', 119);
    save_pcbsys();
}

void save_user() {
    current_conference = 0;
    auto index = static_cast<std::uint16_t>(pcbsys.user_number - 1);
    support::write_record(users_file_name(9998), index, user, user_as_read);
}

}  // namespace caller
