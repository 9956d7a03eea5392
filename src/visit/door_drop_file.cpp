/*
 * Writes the drop file a door is given, in one of two ways. write_drop_copy sends the host's kind
 * through that kind's own writer, which updates the text kept from the start of the visit, with
 * drop_copy_name naming the target meanwhile. write_drop_file_of instead builds a DOOR.SYS or
 * DOOR32.SYS line by line from the caller state and needs no file of that kind to have been read.
 * door_drop_kind turns a word into a kind that this second way can make.
 */
#include "visit/door_drop_file.h"

#include <cctype>

#include "caller/caller_state.h"
#include "caller/time_accounting.h"
#include "support/dates.h"
#include "support/strings.h"

#include "visit/callinfo.h"
#include "visit/door32_sys.h"
#include "visit/door_sys.h"
#include "visit/drop_file_steps.h"
#include "visit/sfdoors.h"
#include "visit/userinfo.h"

namespace visit {

// door_drop_kind compares a word in capitals with these titles, so they must be in capitals too.
std::string_view drop_file_title(drop_file_kind kind) {
    switch (kind) {
        case drop_file_kind::door_sys: return "DOOR.SYS";
        case drop_file_kind::door32_sys: return "DOOR32.SYS";
        case drop_file_kind::sfdoors_dat: return "SFDOORS.DAT";
        case drop_file_kind::callinfo_bbs: return "CALLINFO.BBS";
        case drop_file_kind::userinfo_dat: return "USERINFO.DAT";
        // Leaves the switch for the empty title below. With no default case, a compiler can warn
        // when a new kind is not handled.
        case drop_file_kind::pcboard: break;
    }
    return {};
}

bool write_drop_copy(const std::string& path) {
    drop_copy_name = path;
    // Failure is assumed until a writer reports otherwise. PCBoard has no writer here, and a
    // writer may have nothing to write; without this, a 0 left from earlier work would pass for
    // success.
    io_status = 1;
    switch (drop_kind) {
        case drop_file_kind::door_sys: write_door_sys(); break;
        case drop_file_kind::door32_sys: write_door32_sys(); break;
        case drop_file_kind::sfdoors_dat: write_sfdoors(); break;
        case drop_file_kind::callinfo_bbs: write_callinfo(); break;
        case drop_file_kind::userinfo_dat: write_userinfo(); break;
        case drop_file_kind::pcboard: break;
    }
    // The name must not outlast the call, or a later write of the host's own file would still find
    // the copy's path set.
    drop_copy_name.clear();
    return io_status == 0;
}

namespace {

using namespace caller;

std::string yes_no(bool on) { return on ? "Y" : "N"; }

// A YYMMDD field as MM/DD/YY; blanks as they are for one that holds no date.
template <std::size_t N>
std::string date_of(const field<N>& yymmdd) {
    // The length is given because the field is a fixed run of characters; the text does not depend
    // on a closing zero.
    const std::string text(yymmdd.data(), N);
    // One character that is no digit, a blank included, makes the whole field count as no date and
    // gives 01/01/80. The field 940315 gives 03/15/94.
    return text.find_first_not_of("0123456789") == std::string::npos
               ? support::yymmdd_to_date(text, '/')
               : "01/01/80";
}

// The 52 lines of DOOR.SYS, in its readers' layout; the minutes left hold no credit.
drop_file_text door_sys_of_caller() {
    const std::string node = std::to_string(pcbsys.node_number);
    const std::string speed = baud_text.str();
    const std::int16_t left = minutes_left_for_host();
    // Adding a day keeps the result from going negative when the call began before midnight: at
    // 00:10 with 25 minutes used, 10 - 25 + 1440 is 1425, which is 23:45.
    const int began = (support::minutes_now() - minutes_used() + 1440) % 1440;
    // Hours and minutes are padded to two digits, since read_door_sys takes the time as five
    // characters with the minutes from the fourth: 65 becomes 01:05.
    const std::string logon = (began / 60 < 10 ? "0" : "") + std::to_string(began / 60) + ":" +
                              (began % 60 < 10 ? "0" : "") + std::to_string(began % 60);
    // The place in the array is the line number, so an entry added or dropped shifts the ones
    // after it. The order has to agree with the numbers in read_door_sys, which reads a door's
    // changes back: node on 4, name on 10, level on 15, credit on 42, comment on 50.
    const std::string lines[] = {local_mode ? "COM0:" : "COM1:",
                                 speed,
                                 "8",
                                 node,
                                 speed,
                                 yes_no(flag_on(pcbsys.display_flag)),
                                 "N",
                                 "N",
                                 "N",
                                 caller_name.str(),
                                 field_text(user.city),
                                 field_text(user.home_phone),
                                 field_text(user.data_phone),
                                 field_text(pcbsys.password),
                                 std::to_string(user.security),
                                 std::to_string(static_cast<std::uint16_t>(user.times_on)),
                                 date_of(user.last_date_on),
                                 std::to_string(left * 60),
                                 std::to_string(left),
                                 graphics_on ? "GR" : "NG",
                                 std::to_string(user.page_length),
                                 user.expert_mode == 'Y' ? "Y" : "N",
                                 "1",
                                 std::to_string(current_conference),
                                 date_of(user.expiry_date),
                                 std::to_string(static_cast<std::uint16_t>(pcbsys.user_number)),
                                 "Z",
                                 std::to_string(static_cast<std::uint16_t>(user.uploads)),
                                 std::to_string(static_cast<std::uint16_t>(user.downloads)),
                                 std::to_string(static_cast<std::int16_t>(pcbsys.download_kbytes)),
                                 "0",
                                 "01/01/80",
                                 ".",
                                 ".",
                                 "SYSOP",
                                 first_name.str(),
                                 field_text(pcbsys.event_time),
                                 yes_no(flag_on(pcbsys.error_corrected_flag)),
                                 "N",
                                 "Y",
                                 "7",
                                 "0",
                                 "01/01/80",
                                 logon,
                                 "00:00",
                                 "0",
                                 "0",
                                 "0",
                                 "0",
                                 field_text(user.comment),
                                 "0",
                                 "0"};
    drop_file_text f;
    for (const std::string& l : lines) f.lines.push_back({l, "\r\n"});
    // The text was made here and not read, so it is marked by hand as one that holds good lines.
    f.read_ok = true;
    return f;
}

// The 11 lines of DOOR32.SYS: the door's terminal is its standard input and output.
drop_file_text door32_sys_of_caller() {
    const std::string lines[] = {"1",
                                 "0",
                                 baud_text.str(),
                                 "Portico",
                                 std::to_string(static_cast<std::uint16_t>(pcbsys.user_number)),
                                 caller_name.str(),
                                 caller_name.str(),
                                 std::to_string(user.security),
                                 std::to_string(minutes_left_for_host()),
                                 graphics_on ? "1" : "0",
                                 std::to_string(pcbsys.node_number)};
    drop_file_text f;
    for (const std::string& l : lines) f.lines.push_back({l, "\r\n"});
    f.read_ok = true;
    return f;
}

}  // namespace

std::optional<drop_file_kind> door_drop_kind(std::string_view word) {
    std::string upper(word);
    // toupper is defined for the values of unsigned char and EOF, so a character with a negative
    // value must be converted first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // These are the kinds write_drop_file_of can make; a kind added to one must be added to the
    // other. The whole word must match: "door.sys" is found, "door.sys " with a blank is not.
    for (drop_file_kind k : {drop_file_kind::door_sys, drop_file_kind::door32_sys})
        if (upper == drop_file_title(k)) return k;
    return std::nullopt;
}

bool write_drop_file_of(drop_file_kind kind, const std::string& path) {
    // write_drop_file gives an error code, where 0 means written. Its result is used directly, not
    // through io_status as in write_drop_copy.
    if (kind == drop_file_kind::door_sys) return write_drop_file(path, door_sys_of_caller()) == 0;
    if (kind == drop_file_kind::door32_sys)
        return write_drop_file(path, door32_sys_of_caller()) == 0;
    // Other kinds are turned down before anything is written to path.
    return false;
}

}  // namespace visit
