#include "platform/line/charset_codec.h"

#include <array>
#include <cstring>

#include "platform/line/cp437.h"

namespace platform {

namespace {

constexpr std::uint8_t esc = 0x1B;

// What a byte of text is: plain ASCII that passes, a control the terminal acts on that
// passes too, ESC, or a byte that goes out as its glyph.
enum class text_byte : std::uint8_t { plain, control, escape, glyph };

constexpr std::array<text_byte, 256> text_bytes = [] {
    std::array<text_byte, 256> t{};
    for (std::size_t b = 0; b < t.size(); ++b)
        t[b] = b >= 0x20 && b < 0x7F ? text_byte::plain : text_byte::glyph;
    for (char c : {'\r', '\n', '\b', '\t', '\a', '\f'})
        t[static_cast<std::uint8_t>(c)] = text_byte::control;
    t[esc] = text_byte::escape;
    return t;
}();

// A parameter of a colour change, ended by ';' or the final byte.
void end_parameter(sgr_progress& p) {
    const int v = p.value;
    p.value = 0;
    if (p.extended) return;
    if (v == 0) {
        p.reset = true;
        p.foreground = p.background = false;
    } else if ((v >= 30 && v <= 38) || (v >= 90 && v <= 97)) {
        p.foreground = true;
    } else if ((v >= 40 && v <= 48) || (v >= 100 && v <= 107)) {
        p.background = true;
    }
    p.extended = v == 38 || v == 48;
}

// A byte of a control sequence's parameters (0x30-0x3F) or intermediates (0x20-0x2F).
void parameter_byte(sgr_progress& p, std::uint8_t b) {
    p.any_byte = true;
    if (b >= '0' && b <= '9') {
        if (p.value < 1000) p.value = p.value * 10 + (b - '0');
    } else if (b == ';') {
        end_parameter(p);
    } else {
        p.colour_change = false;  // a private marker or an intermediate: no colour change
    }
}

// The final byte of a colour change that reset the attributes names what it left unsaid.
void final_byte(std::string& out, sgr_progress& p, std::uint8_t b) {
    if (b == 'm' && p.colour_change) {
        end_parameter(p);
        if (!p.any_byte) p.reset = true;
        if (p.reset) {
            std::string_view sep = p.any_byte ? ";" : "";
            if (!p.foreground) {
                out.append(sep).append("37");
                sep = ";";
            }
            if (!p.background) out.append(sep).append("40");
        }
    }
    out += static_cast<char>(b);
}

}  // namespace

void init_charset_codec() {
    utf8_place = ansi_place::text;
    utf8_sgr = {};
}

void append_utf8(std::string& out, std::string_view in) {
    std::size_t i = 0;
    while (i < in.size()) {
        const auto b = static_cast<std::uint8_t>(in[i]);
        if (utf8_place == ansi_place::text) {
            // A run of plain text in one piece: most of a display is.
            std::size_t end = i;
            while (end < in.size() &&
                   text_bytes[static_cast<std::uint8_t>(in[end])] == text_byte::plain)
                ++end;
            if (end > i) {
                out.append(in.data() + i, end - i);
                i = end;
                continue;
            }
            if (text_bytes[b] == text_byte::glyph)
                out.append(cp437_utf8[b].text());
            else
                out += static_cast<char>(b);
            if (b == esc) utf8_place = ansi_place::escape;
            ++i;
        } else if (utf8_place == ansi_place::escape) {
            // ESC [ opens a control sequence; ESC and another printable byte is all of one.
            if (b >= 0x20 && b < 0x7F) {
                out += static_cast<char>(b);
                utf8_place = b == '[' ? ansi_place::control_sequence : ansi_place::text;
                utf8_sgr = {};
                ++i;
            } else {
                utf8_place = ansi_place::text;  // no sequence after all: the byte is text
            }
        } else if (b >= 0x20 && b < 0x40) {
            out += static_cast<char>(b);
            parameter_byte(utf8_sgr, b);
            ++i;
        } else if (b >= 0x40 && b < 0x7F) {
            final_byte(out, utf8_sgr, b);
            utf8_place = ansi_place::text;
            ++i;
        } else if (b < 0x20 && b != esc) {
            out += static_cast<char>(b);  // a control inside a sequence: acted on as it stands
            ++i;
        } else {
            utf8_place = ansi_place::text;  // a broken sequence: the byte is text again
        }
    }
}

void append_cp437(std::string& out, utf8_reader& r, std::string_view in, char missing) {
    for (char c : in) {
        if (r.count == 0 && static_cast<std::uint8_t>(c) < 0x80) {
            out += c;
            continue;
        }
        r.held[r.count++] = c;
        while (r.count > 0) {
            std::size_t used = 1;
            if (static_cast<std::uint8_t>(r.held[0]) < 0x80) {
                out += r.held[0];  // what a broken character left behind
            } else {
                const utf8_char u = decode_utf8_char({r.held.data(), r.count}, false);
                if (u.length == 0) break;  // the rest comes with the next piece
                if (u.byte >= 0)
                    out += static_cast<char>(u.byte);
                else if (missing)
                    out += missing;
                used = u.length;
            }
            r.count -= used;
            std::memmove(r.held.data(), r.held.data() + used, r.count);
        }
    }
}

void append_typed_utf8(std::string& out, std::string_view in) {
    for (char c : in) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x80)
            out += c;
        else
            out.append(cp437_utf8[b].text());
    }
}

}  // namespace platform
