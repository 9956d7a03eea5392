#include "display/macros.h"

#include <algorithm>
#include <bitset>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "caller/time_accounting.h"
#include "support/capture.h"
#include "support/dates.h"
#include "support/message_args.h"
#include "support/numbers.h"
#include "support/strings.h"
#include "term/hooks.h"
#include "term/output.h"
#include "term/prompts.h"

namespace display {

namespace {

using caller::pcbsys;
using caller::user;

using line_text = support::pstr<255>;
using value_text = support::pstr<128>;

// ---- Value forms --------------------------------------------------------------------

value_text text(std::string_view s) { return value_text(s); }

value_text number(std::int32_t v) { return text(support::thousands(support::long_text(v))); }

value_text kilobytes(std::int32_t v) {
    return text(support::thousands(support::long_text(v) + "k"));
}

value_text bytes_as_kilobytes(const support::mbf_double& bytes) {
    return text(support::thousands(support::kbytes_text(bytes)));
}

value_text real(const support::mbf_single& x) {
    return text(support::thousands(support::mbf_single_text(x)));
}

template <std::size_t N>
value_text trimmed(const caller::field<N>& f) {
    return text(caller::field_text(f));
}

template <std::size_t N>
value_text date(const caller::field<N>& f) {
    return text(support::shown_date(std::string_view(f.data(), N), '-'));
}

bool unlimited_downloads() { return pcbsys.download_kbytes == 32767; }

support::mbf_single message_count() {
    return {msg_header[8], msg_header[9], msg_header[10], msg_header[11]};
}

// ---- The token table ----------------------------------------------------------------

enum class macro_kind : std::uint8_t {
    value,    // every occurrence (up to ten per pass) replaced by the value, as it stands
    setting,  // a saved setting, trimmed, whose tokens count; while it is absent the token stays
    action,   // the action once, its sequence (if any) in place of the token, the rest removed
    member,   // "YES" or "NO " for the conference number written after the token
    x_code,   // "@X" and two hexadecimal digits: a colour
    inert,    // left in the line as typed
};

struct macro_entry {
    std::string_view token;
    macro_kind kind;
    value_text (*value)() = nullptr;  // the value; the sequence an action leaves
    void (*action)() = nullptr;
    const support::saved_text* setting = nullptr;
};

constexpr macro_entry shows(std::string_view token, value_text (*value)()) {
    return {token, macro_kind::value, value};
}
constexpr macro_entry shows_setting(std::string_view token, const support::saved_text& s) {
    return {token, macro_kind::setting, nullptr, nullptr, &s};
}
constexpr macro_entry does(std::string_view token, void (*action)(),
                           value_text (*sequence)() = nullptr) {
    return {token, macro_kind::action, sequence, action};
}

void clear_screen_count() { term::line_count = 1; }
void non_stop() { term::line_count = term::line_count_non_stop; }

// Index 0 to 3 are expanded last; each pass of the scan starts at index 4.
constexpr std::array<macro_entry, 71> macro_table = {{
    {"$DISP-", macro_kind::inert},
    shows("$2$", [] { return text(support::msg_arg2); }),
    shows("$3$", [] { return text(support::msg_arg3); }),
    shows("$4$", [] { return text(support::msg_arg4); }),
    shows("$5W$", [] { return number(support::msg_arg5); }),
    shows("$6W$", [] { return number(support::msg_arg6); }),
    shows("$7L$", [] { return number(support::msg_arg7); }),
    shows("$8S$", [] { return real(support::msg_arg8); }),
    shows("$C$", [] { return trimmed(pcbsys.connect_speed); }),
    shows("$B$", [] { return trimmed(pcbsys.port_speed); }),
    shows("$N$", [] { return number(caller::com_port); }),
    shows("$R$", [] { return text(caller::resource_name); }),
    shows("$@$", [] { return text("@" + caller::system_dir.str() + "\\$DOOR.NAM"); }),
    shows("$FIRST$", [] { return text(caller::first_name); }),
    shows("$SCRATCH$", [] { return text(caller::scratch_name); }),
    shows("$MAIL$", [] { return text(caller::mail_name); }),
    shows_setting("$SYSOP$", caller::sysop_name),
    shows("$NAME$", [] { return text(caller::caller_name); }),
    shows("$CONF$", [] { return number(user.conf_number); }),
    shows("$TIME$", [] { return number(pcbsys.minutes_left); }),
    shows_setting("$NODE$", caller::node_name),
    shows("$CONFNUM$", [] { return number(caller::current_conference); }),
    shows_setting("@BOARDNAME@", caller::board_name),
    shows("@BYTELIMIT@",
          [] {
              return unlimited_downloads() ? text("Unlimited") : kilobytes(pcbsys.download_kbytes);
          }),
    shows("@BYTESLEFT@",
          [] { return unlimited_downloads() ? text("Unlimited") : kilobytes(kbytes_left()); }),
    shows("@CITY@", [] { return trimmed(user.city); }),
    shows("@DATAPHONE@", [] { return trimmed(user.data_phone); }),
    shows("@DAYBYTES@", [] { return bytes_as_kilobytes(user.day_bytes); }),
    shows("@DLBYTES@", [] { return bytes_as_kilobytes(user.total_down_bytes); }),
    shows("@DLFILES@", [] { return number(user.downloads); }),
    shows("@EXPDATE@", [] { return date(user.expiry_date); }),
    shows("@FIRST@", [] { return text(caller::first_name); }),
    shows("@HOMEPHONE@", [] { return trimmed(user.home_phone); }),
    shows("@INCONF@", [] { return text(conference_name); }),
    shows("@LASTDATEON@", [] { return date(user.last_date_on); }),
    shows(
        "@LASTTIMEON@",
        [] { return text(std::string_view(user.last_time_on.data(), user.last_time_on.size())); }),
    // The caller count lives in the message base header, and no message base is named.
    shows("@NUMCALLS@", [] { return text("-1"); }),
    shows("@NUMTIMESON@", [] { return number(user.times_on); }),
    shows("@SECURITY@", [] { return number(caller::security_level); }),
    shows("@SYSDATE@", [] { return text(support::sys_date()); }),
    shows("@SYSTIME@", [] { return text(support::sys_time()); }),
    shows("@TIMELEFT@", [] { return number(pcbsys.minutes_left); }),
    shows("@TIMELIMIT@", [] { return number(pcbsys.time_allowed); }),
    shows("@TIMEUSED@", [] { return number(caller::minutes_used()); }),
    shows("@UPBYTES@", [] { return bytes_as_kilobytes(user.total_up_bytes); }),
    shows("@UPFILES@", [] { return number(user.uploads); }),
    shows("@USER@", [] { return text(caller::caller_name); }),
    shows("$LASTMSGNO$", [] { return number(last_message_number); }),
    shows("$MSGCOUNT$", [] { return real(message_count()); }),
    shows("$YES$", [] { return text("YES"); }),
    shows("$NO$", [] { return text("NO"); }),
    shows("@EVENT@", [] { return text(caller::event_start); }),
    shows("$RED$", [] { return text(term::color_red()); }),
    shows("$GREEN$", [] { return text(term::color_green()); }),
    shows("$YELLOW$", [] { return text(term::color_yellow()); }),
    shows("$BLUE$", [] { return text(term::color_blue()); }),
    shows("$MAGENTA$", [] { return text(term::color_magenta()); }),
    shows("$CYAN$", [] { return text(term::color_cyan()); }),
    shows("$WHITE$", [] { return text(term::color_white()); }),
    shows("$GRAY$", [] { return text(term::color_gray()); }),
    shows("$DEFAULT$", [] { return text(term::color_code(0)); }),
    // Cursor sequences go out whether or not the caller has graphics.
    does("@CLS@", clear_screen_count, [] { return text("\x1b[2J\f"); }),
    does("$CLREOL$", nullptr, [] { return text("\x1b[K"); }),
    does("$NONSTOP$", non_stop),
    does("@MORE@", term::force_more),
    does("@WAIT@", term::press_enter),
    {"$IFMEMBER-", macro_kind::member},
    shows("$PLAY$", [] { return text(caller::play_dir); }),
    {"@X", macro_kind::x_code},
    does("@BEEP@", term::beep),
    shows("@BPS@", [] { return trimmed(pcbsys.connect_speed); }),
}};

constexpr std::size_t first_rescanned = 4;  // every pass of the scan starts here
constexpr int restart_limit = 20;           // the count starts at 1: at most 19 restarts

static_assert(macro_table.size() == 71);
static_assert(std::all_of(macro_table.begin(), macro_table.end(), [](const macro_entry& e) {
    return !e.token.empty() && e.token.size() <= 12;
}));
// The message arguments are the final pass.
static_assert(macro_table[1].token == "$2$" && macro_table[2].token == "$3$" &&
              macro_table[3].token == "$4$");
static_assert(macro_table[first_rescanned].token == "$5W$");

// ---- The work line ------------------------------------------------------------------

// The line being expanded, with every character that a value put in marked: values are
// the caller's data, the clock, colours and numbers, and are never read as tokens again.
// Only the sysop's saved settings go in unmarked, so that their tokens are expanded.
struct work_line {
    line_text text;
    std::bitset<256> literal;
};

constexpr std::size_t value_limit = 128;

std::bitset<256> first_bits(std::size_t n) {
    if (n == 0) return {};
    return ~std::bitset<256>{} >> (256 - std::min<std::size_t>(n, 256));
}

bool touches_value(const work_line& line, std::size_t at, std::size_t n) {
    return ((line.literal >> at) & first_bits(n)).any();
}

// The first occurrence of token made of the line's own characters, or npos.
std::size_t find_token(const work_line& line, std::string_view token) {
    std::size_t at = line.text.view().find(token);
    while (at != std::string_view::npos && touches_value(line, at, token.size()))
        at = line.text.view().find(token, at + 1);
    return at;
}

// `n` characters at `at` replaced by `with` (marked as a value when `literal`), the line
// cut to 255.
void splice(work_line& line, std::size_t at, std::size_t n, std::string_view with, bool literal) {
    line_text out = line.text.view().substr(0, at);
    out += with;
    out += line.text.view().substr(at + n);
    std::bitset<256> marks =
        (line.literal & first_bits(at)) | ((line.literal >> (at + n)) << (at + with.size()));
    if (literal) marks |= first_bits(with.size()) << at;
    line.text = out;
    line.literal = marks & first_bits(line.text.size());
}

// Up to ten times, the first occurrence of the token is replaced by the value (at most 128
// characters), searched from the start each time.
void replace(work_line& line, std::string_view token, std::string_view value, bool literal) {
    value = value.substr(0, value_limit);
    for (int i = 0; i < 10; ++i) {
        std::size_t at = find_token(line, token);
        if (at == std::string_view::npos) return;
        splice(line, at, token.size(), value, literal);
    }
}

// ---- Carrying out an entry ----------------------------------------------------------

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digits after the token, and the one character after them (normally the closing
// '$'), give a conference number. Above the board's conferences this occurrence stays, so
// that a later pass reads what follows it as a new number.
void answer_membership(work_line& line, std::size_t at, std::size_t token_size) {
    const std::size_t from = at + token_size;
    auto own = [&](std::size_t i) { return i < line.text.size() && !line.literal[i]; };
    std::size_t to = from;
    std::int16_t n = 0;
    for (; own(to) && is_digit(line.text[to]); ++to)
        n = static_cast<std::int16_t>(n * 10 + (line.text[to] - '0'));
    if (own(to)) ++to;
    splice(line, from, to - from, "", false);
    if (n < 0 || n > caller::max_conference) return;
    splice(line, at, token_size, conference_member(n) ? "YES" : "NO ", true);
}

// Every "@X" code becomes its colour. A code is "@X" and the two characters after it as
// far as they are the line's own; one cut short is removed. Each round turns characters of
// the line's own into a value or removes them, so the loop ends.
void expand_x_codes(work_line& line) {
    for (std::size_t at; (at = find_token(line, "@X")) != std::string_view::npos;) {
        std::size_t n = std::min<std::size_t>(4, line.text.size() - at);
        while (n > 2 && touches_value(line, at, n)) --n;
        if (n < 4) {
            splice(line, at, n, "", false);
            continue;
        }
        const support::pstr<4> code = line.text.view().substr(at, 4);
        replace(line, code, term::x_code_sequence(code), true);
    }
}

// Entry e applied to the line; false when its token does not occur.
bool carry_out(work_line& line, const macro_entry& e) {
    std::size_t at = find_token(line, e.token);
    if (at == std::string_view::npos) return false;
    switch (e.kind) {
        case macro_kind::value: replace(line, e.token, e.value(), true); break;
        case macro_kind::setting:
            if (*e.setting) replace(line, e.token, support::rtrim(**e.setting), false);
            break;
        case macro_kind::action:
            if (e.value) replace(line, e.token, e.value(), true);
            if (e.action) e.action();
            replace(line, e.token, "", true);
            break;
        case macro_kind::member: answer_membership(line, at, e.token.size()); break;
        case macro_kind::x_code: expand_x_codes(line); break;
        case macro_kind::inert: break;
    }
    return true;
}

}  // namespace

void init_macros() {
    term::macro_hook = expand_macros;
    msg_header.fill(0);
    conference_name.clear();
    last_message_number = 0;
}

void expand_macros(support::pstr<255>& line) {
    // Most lines hold no token at all; two memchr scans let them pass.
    if (line.view().find('$') == std::string_view::npos &&
        line.view().find('@') == std::string_view::npos)
        return;
    // While a capture is kept for a caller with a language, lines opening with '{' pass
    // as written.
    if (support::capture_open && pcbsys.language[0] != ' ' && line.first() == '{') return;

    // A setting may hold further tokens, and an entry can leave a token of an earlier one
    // (a removed character joins two halves): any entry after the first rescanned one starts
    // the scan again, a bounded number of times.
    work_line work{line, {}};
    int restarts = 1;
    std::size_t i = first_rescanned;
    while (i < macro_table.size()) {
        bool found = carry_out(work, macro_table[i]);
        if (found && i > first_rescanned && restarts < restart_limit) {
            ++restarts;
            i = first_rescanned;
        } else {
            ++i;
        }
    }
    // The message arguments come last and without restarts.
    for (i = 0; i < first_rescanned; ++i) carry_out(work, macro_table[i]);
    line = work.text;
}

std::string expand_macros(std::string_view line) {
    support::pstr<255> work = line;
    expand_macros(work);
    return work.str();
}

// Conference membership is one bit per conference in the user record.
bool conference_member(std::int16_t n) {
    constexpr int conference_bits = static_cast<int>(sizeof user.conf_registered) * 8;
    return n >= 0 && n < conference_bits && support::get_bit(user.conf_registered.data(), n);
}

std::uint16_t kbytes_left() {
    // Counted in 64 bits, so that no day total in a damaged record can overflow the sum.
    std::int64_t limit = (std::int64_t{static_cast<std::int16_t>(pcbsys.download_kbytes)} +
                          static_cast<std::uint16_t>(user.extra_kbytes)) *
                         1024;
    std::int64_t left = (limit - support::mbf_double_value(user.day_bytes)) / 1024;
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(left, 0, 65535));
}

}  // namespace display
