#include "term/ansi_screen.h"

#include <array>

#include "platform/pc/pc_screen.h"
#include "term/local_screen.h"

namespace term {

namespace {

constexpr char esc = 0x1b;

// The bytes of the sequence being read (or of the one the ESC at p starts), from p on,
// until its command has run or the text ends; returns where it stopped. A new ESC starts a
// new sequence: no sequence contains one, and a sequence cut short must not take the next
// one's parameters. The counters are worked on in locals and go back to the module's
// variables before the command runs and when the text ends inside the sequence.
const char* read_sequence(const char* p, const char* end) {
    bool skip_next = ansi_skip_next, digit_seen = ansi_digit_seen;
    int count = ansi_param_count;
    std::uint8_t value = ansi_value;
    auto store = [&] {
        ansi_skip_next = skip_next;
        ansi_digit_seen = digit_seen;
        ansi_param_count = count;
        ansi_value = value;
    };
    while (p < end) {
        const char c = *p++;
        if (skip_next) {
            skip_next = false;
        } else if (c >= '0' && c <= '9') {
            value = static_cast<std::uint8_t>(value * 10 + (c - '0'));
            digit_seen = true;
        } else if (c == ';') {
            if (count < ansi_max_params) {
                ++count;
                if (digit_seen) {
                    ansi_params[static_cast<std::size_t>(count)] = value;
                    digit_seen = false;
                }
                value = 0;
            }
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            if (count < ansi_max_params && digit_seen)
                ansi_params[static_cast<std::size_t>(++count)] = value;
            in_sequence = false;
            store();
            ansi_command(c);
            return p;
        } else if (c == esc) {
            // The byte after it (normally '[') is skipped.
            ansi_params.fill(1);
            count = 0;
            value = 0;
            digit_seen = false;
            skip_next = true;
        }
    }
    store();
    return p;
}

// What a colour parameter does to the attribute: the bits it keeps, then the bits it sets.
// 0 is grey on black, 1 bright, 5 blink, 30-37 and 40-47 the colours; others do nothing.
struct colour_step {
    std::uint8_t keep = 0xFF, set = 0;
};
constexpr std::array<colour_step, 256> colour_steps = [] {
    std::array<colour_step, 256> t{};
    t[0] = {0x00, 0x07};
    t[1] = {0xFF, 0x08};
    t[5] = {0xFF, 0x80};
    for (std::size_t c = 0; c < 8; ++c) {
        t[30 + c] = {0xF8, ansi_color_map[c]};
        t[40 + c] = {0x8F, static_cast<std::uint8_t>(ansi_color_map[c] << 4)};
    }
    return t;
}();

// A whole ESC [ sequence of digits and ';' at p (an ESC) with its command letter, within
// the text: its command run as read_sequence would run it, and the byte after it. Anything
// else (another byte in it, or the text ending first) is left to read_sequence: nullptr.
// The parameters are read straight into the module's: read_sequence starts them afresh at
// the ESC should the sequence turn out to be none of these.
const char* whole_command(const char* p, const char* end) {
    if (end - p < 3 || p[1] != '[') return nullptr;
    ansi_params.fill(1);
    int count = 0;
    std::uint8_t value = 0;
    bool digit_seen = false;
    for (const char* at = p + 2; at < end; ++at) {
        const char c = *at;
        if (static_cast<unsigned char>(c - '0') <= 9) {
            value = static_cast<std::uint8_t>(value * 10 + (c - '0'));
            digit_seen = true;
        } else if (c == ';') {
            if (count < ansi_max_params) {
                ++count;
                if (digit_seen) ansi_params[static_cast<std::size_t>(count)] = value;
                digit_seen = false;
                value = 0;
            }
        } else if (static_cast<unsigned char>((c | 0x20) - 'a') < 26) {
            if (count < ansi_max_params && digit_seen)
                ansi_params[static_cast<std::size_t>(++count)] = value;
            ansi_param_count = count;
            ansi_value = value;
            ansi_digit_seen = digit_seen;
            ansi_skip_next = false;
            ansi_command(c);
            return at + 1;
        } else {
            return nullptr;
        }
    }
    return nullptr;
}

}  // namespace

void init_ansi_screen() {
    screen_in_runs = true;
    in_sequence = false;
    ansi_skip_next = false;
    ansi_params.fill(1);
    ansi_param_count = 0;
    ansi_value = 0;
    ansi_digit_seen = false;
    ansi_saved_x = ansi_saved_y = 1;
    ansi_foreground = text_attr() & 7;
    ansi_background = (text_attr() >> 4) & 7;
}

void ansi_flush(std::string_view s) {
    const char* p = s.data();
    const char* const end = p + s.size();
    if (!screen_in_runs) {
        for (; p < end; ++p) {
            if (!in_sequence && *p != esc) {
                platform::screen_write(std::string_view(p, 1));
                continue;
            }
            in_sequence = true;
            read_sequence(p, p + 1);
        }
        return;
    }
    while (p < end) {
        if (in_sequence) {
            p = read_sequence(p, end);
            continue;
        }
        p += platform::screen_write_until(std::string_view(p, static_cast<std::size_t>(end - p)),
                                          esc);
        if (p == end) break;
        if (const char* after = whole_command(p, end))
            p = after;
        else
            in_sequence = true;
    }
}

void ansi_command(char letter) {
    const int x = where_x(), y = where_y();
    const int p1 = ansi_params[1], p2 = ansi_params[2];
    switch (letter) {
        case 'A': move_cursor(x, y - p1); break;
        case 'B': move_cursor(x, y + p1); break;
        case 'C': move_cursor(x + p1, y); break;
        case 'D': move_cursor(x - p1, y); break;
        case 'H':
        case 'f': move_cursor(p2, p1); break;
        case 'J': clear_screen(); break;
        case 'K': clear_eol(); break;
        case 'm': ansi_attributes(); break;
        case 's':
            ansi_saved_x = x;
            ansi_saved_y = y;
            break;
        case 'u': move_cursor(ansi_saved_x, ansi_saved_y); break;
        default: break;
    }
}

void ansi_attributes() {
    // Worked on as a PC attribute: colours, bright (bit 3) and blink (bit 7) together, each
    // parameter keeping some bits and setting others.
    unsigned attr =
        unsigned{ansi_foreground} | unsigned{ansi_background} << 4 | (text_attr() & 0x88u);
    const int count = ansi_param_count;
    for (int i = 1; i <= count; ++i) {
        const colour_step& step = colour_steps[ansi_params[static_cast<std::size_t>(i)]];
        attr = (attr & step.keep) | step.set;
    }
    ansi_foreground = static_cast<std::uint8_t>(attr & 7);
    ansi_background = static_cast<std::uint8_t>(attr >> 4 & 7);
    // A monochrome adapter shows a coloured background without its foreground.
    if (ansi_background != 0 && platform::video_mode == platform::video_mode_mono) attr &= 0xF8;
    set_text_attr(static_cast<std::uint8_t>(attr));
}

}  // namespace term
