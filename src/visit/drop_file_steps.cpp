#include "visit/drop_file_steps.h"

#include <string>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "platform/os/process.h"
#include "support/dates.h"
#include "support/strings.h"
#include "visit/drop_fault_log.h"
#include "visit/toolkit_start.h"
#include "visit/visit_start.h"

namespace visit {

using namespace caller;

namespace {

// The I/O codes that say what is wrong with a file that was read.
constexpr std::int16_t past_end_of_file = 100;
constexpr std::int16_t bad_numeric_format = 106;

std::string no_drop_file(std::string_view name, std::string_view kind, std::string_view why) {
    return "The drop file " + std::string(name) + " is no " + std::string(kind) + ": " +
           std::string(why);
}

}  // namespace

std::string drop_file_name() { return drop_copy_name.empty() ? platform::arg(2) : drop_copy_name; }

bool read_named_drop_file(const drop_file_kind_rules& rules, drop_file_text& text) {
    std::string name = drop_file_name();
    drop_file_shape shape;
    std::int16_t result = static_cast<std::int16_t>(read_drop_file(name, text, shape));
    if (result != 0) {
        refuse_drop_file(name, result, read_failure(name, result));
        text = drop_file_text{};
        return false;
    }
    io_status = 0;
    if (shape == drop_file_shape::ok || visit::last_argument_is_local()) return true;
    std::string why;
    if (shape == drop_file_shape::empty) why = "The drop file " + name + " is empty";
    if (shape == drop_file_shape::too_large)
        why = no_drop_file(name, rules.kind,
                           "it is larger than " + std::to_string(drop_file_max_size) + " bytes");
    if (shape == drop_file_shape::no_line_end)
        why = no_drop_file(name, rules.kind,
                           "line 1 has no line end in the first " +
                               std::to_string(drop_file_first_end_within) + " bytes");
    refuse_drop_file(name, past_end_of_file, why);
    text.read_ok = false;
    return false;
}

bool lines_fit(drop_file_text& text, const drop_file_kind_rules& rules, std::size_t level_line) {
    if (visit::last_argument_is_local()) return true;
    std::string name = drop_file_name();
    std::size_t count = text.line_count();
    if (count < rules.min_lines) {
        refuse_drop_file(
            name, past_end_of_file,
            no_drop_file(name, rules.kind,
                         "it has " + std::to_string(count) + (count == 1 ? " line" : " lines") +
                             ", and hosts write at least " + std::to_string(rules.min_lines) +
                             " (line " + std::to_string(count + 1) + " is missing)"));
    } else if (level_line != 0 && !text.holds_number(level_line)) {
        refuse_drop_file(name, bad_numeric_format,
                         no_drop_file(name, rules.kind,
                                      "line " + std::to_string(level_line) +
                                          ", the security level, is not a number"));
    } else {
        return true;
    }
    text.read_ok = false;
    return false;
}

void write_named_drop_file(const drop_file_text& text,
                           const std::function<void(drop_file_text& out)>& update) {
    io_status = 1;
    if (!text.read_ok) return;
    drop_file_text out = text;
    update(out);
    std::string name = drop_file_name();
    io_status = static_cast<std::int16_t>(write_drop_file(name, out));
    log_drop_fault(name, "2");
}

char port_character(std::string_view port_line) {
    std::size_t at = port_line.find_first_of("0123456789");
    return at == std::string_view::npos ? ' ' : port_line[at];
}

// Parsing starts at the digit, so a sign before it is ignored: "COM-2" gives 2, "COM0" gives -1.
std::int16_t com_port_of(std::string_view port_line) {
    std::size_t at = port_line.find_first_of("0123456789");
    if (at == std::string_view::npos) return 0;
    auto port = saturated<std::int16_t>(leading_integer(port_line.substr(at)));
    return port == 0 ? -1 : port;
}

void set_node(std::uint8_t node) {
    pcbsys.node_number = node;
    network = node > 0;
    support::savestr(node_name, std::to_string(node));
}

// Conference 300 is 255 in the two byte fields, while the word and current_conference keep 300.
void set_conference(std::int16_t conference) {
    auto low = saturated<std::uint8_t>(conference);
    pcbsys.conference = low;
    user.last_conference = low;
    user.last_conference_word = static_cast<std::uint16_t>(conference);
    current_conference = conference;
}

flag_field drop_flag(bool on) { return on ? flag_field{'-', '1'} : flag_field{'0', '0'}; }

void set_caller_name(std::string_view name) {
    set_field(pcbsys.full_name, name);
    caller_name = name;
    std::size_t blank = name.find(' ');
    first_name = blank == std::string_view::npos ? std::string_view() : name.substr(0, blank);
}

void start_visit_clock(std::int16_t minutes) {
    pcbsys.logon_minute = support::minutes_now();
    pcbsys.conference_add_time = 0;
    // With 45 minutes given, 60 allowed and 10 credit this is -25; allowance and credit added to
    // it give 45 again.
    pcbsys.time_used_today =
        static_cast<std::int16_t>(minutes - pcbsys.time_allowed - pcbsys.credit_minutes);
}

}  // namespace visit
