#include "term/ansi_screen.h"

#include <cstring>

#include "platform/pc_screen.h"
#include "term/local_screen.h"

namespace term {

namespace {

constexpr char esc = 0x1b;

void start_sequence() {
    ansi_params.fill(1);
    ansi_param_count = 0;
    ansi_value = 0;
    ansi_digit_seen = false;
    in_sequence = true;
    ansi_skip_next = true;
}

// One byte of a sequence. A new ESC starts a new sequence: no sequence contains one, and
// a sequence cut short must not take the next one's parameters.
void sequence_byte(char c) {
    if (ansi_skip_next) {
        ansi_skip_next = false;
        return;
    }
    if (c >= '0' && c <= '9') {
        ansi_value = static_cast<std::uint8_t>(ansi_value * 10 + (c - '0'));
        ansi_digit_seen = true;
    } else if (c == ';') {
        if (ansi_param_count < ansi_max_params) {
            ++ansi_param_count;
            if (ansi_digit_seen) {
                ansi_params[static_cast<std::size_t>(ansi_param_count)] = ansi_value;
                ansi_digit_seen = false;
            }
            ansi_value = 0;
        }
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        if (ansi_param_count < ansi_max_params && ansi_digit_seen)
            ansi_params[static_cast<std::size_t>(++ansi_param_count)] = ansi_value;
        ansi_command(c);
        in_sequence = false;
    } else if (c == esc) {
        start_sequence();
    }
}

}  // namespace

void init_ansi_screen() {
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
    while (!s.empty()) {
        if (in_sequence) {
            sequence_byte(s.front());
            s.remove_prefix(1);
            continue;
        }
        const void* found = std::memchr(s.data(), esc, s.size());
        std::size_t plain = found ? static_cast<std::size_t>(static_cast<const char*>(found) - s.data())
                                  : s.size();
        platform::screen_write(s.substr(0, plain));
        s.remove_prefix(plain);
        if (!s.empty()) {
            start_sequence();
            s.remove_prefix(1);
        }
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
    bool bright = text_attr() & 0x08;
    bool blink = text_attr() & 0x80;
    for (int i = 1; i <= ansi_param_count; ++i) {
        int p = ansi_params[static_cast<std::size_t>(i)];
        if (p == 0) {
            ansi_foreground = 7;
            ansi_background = 0;
            bright = blink = false;
        } else if (p == 1) {
            bright = true;
        } else if (p == 5) {
            blink = true;
        } else if (p >= 30 && p <= 37) {
            ansi_foreground = ansi_color_map[static_cast<std::size_t>(p - 30)];
        } else if (p >= 40 && p <= 47) {
            ansi_background = ansi_color_map[static_cast<std::size_t>(p - 40)];
        }
    }
    int attr = ansi_foreground + 16 * ansi_background;
    if (ansi_background != 0 && platform::video_mode == platform::video_mode_mono) attr &= 0xF0;
    if (bright) attr += 8;
    if (blink) attr += 0x80;
    set_text_attr(static_cast<std::uint8_t>(attr));
}

}  // namespace term
