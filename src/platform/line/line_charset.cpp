#include "platform/line/line_charset.h"

#include <poll.h>

#include <chrono>
#include <cstring>

#include "platform/line/charset_codec.h"
#include "platform/line/control_sequence.h"
#include "platform/line/serial_line.h"
#include "platform/os/checked_number.h"
#include "platform/os/end_signals.h"
#include "platform/os/process.h"

namespace platform {

namespace {

// A double line (U+2550): three bytes that a UTF-8 terminal shows as one glyph and a CP437
// terminal as three; the cursor position request; then the blanks that wipe the glyphs.
constexpr std::string_view probe = "\r\xE2\x95\x90\x1b[6n\r   \r";

// Bytes for the caller as they stand: nothing is translated before the answer.
void send_raw(std::string_view bytes) {
    for (char c : bytes) line_put(static_cast<std::uint8_t>(c));
    line_flush();
}

// A report among what the caller sent is cut out of it: it is the terminal's, not a key.
std::optional<int> take_report() {
    for (std::size_t i = line_input_start; i < line_input_end; ++i) {
        std::string_view rest(reinterpret_cast<const char*>(line_input.data()) + i,
                              line_input_end - i);
        std::optional<position_report> r = read_position_report(rest);
        if (!r) continue;
        std::memmove(line_input.data() + i, line_input.data() + i + r->length,
                     rest.size() - r->length);
        line_input_end -= r->length;
        return r->column;
    }
    return std::nullopt;
}

// Real time: the probe blocks, so a test's virtual clock would never move on.
charset ask_terminal() {
    send_raw(probe);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(charset_probe_ms);
    while (line_connected && !end_signalled()) {
        if (std::optional<int> column = take_report())
            return *column == 2 || *column == 3 ? charset::utf8 : charset::cp437;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) break;
        pollfd p{line_in_fd, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, 100)));
        line_flush();
        line_poll_input();
    }
    return charset::cp437;  // no answer: a terminal that cannot tell is taken as it was
}

}  // namespace

std::optional<charset_choice> charset_setting() {
    std::string value = get_env("PORTICO_CHARSET");
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (value == "cp437") return charset_choice::cp437;
    if (value == "utf8") return charset_choice::utf8;
    if (value == "auto") return charset_choice::automatic;
    return std::nullopt;
}

void init_line_charset() {
    line_charset = charset::cp437;
    init_charset_codec();
}

void line_settle_charset() {
    init_line_charset();
    if (!line_connected) return;
    std::optional<charset_choice> set = charset_setting();
    charset_choice choice = set                                ? *set
                            : line_type == line_kind::listener ? charset_choice::automatic
                                                               : charset_choice::cp437;
    if (choice == charset_choice::automatic)
        line_charset = ask_terminal();
    else if (choice == charset_choice::utf8)
        line_charset = charset::utf8;
}

std::optional<position_report> read_position_report(std::string_view bytes) {
    int n = control_sequence_length(bytes);
    if (n <= 0 || bytes[1] != '[' || bytes[static_cast<std::size_t>(n) - 1] != 'R')
        return std::nullopt;
    std::string_view params = bytes.substr(2, static_cast<std::size_t>(n) - 3);
    std::size_t semicolon = params.find(';');
    if (semicolon == std::string_view::npos) return std::nullopt;
    std::optional<int> row = parse_number<int>(params.substr(0, semicolon));
    std::optional<int> column = parse_number<int>(params.substr(semicolon + 1));
    if (!row || !column) return std::nullopt;
    return position_report{static_cast<std::size_t>(n), *column};
}

}  // namespace platform
