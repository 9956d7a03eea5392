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

// A parameter of a colour change, ended by ';' or the final byte; an empty one is a 0.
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

// What is held goes out as it stands, and the sequence is no colour change of ours.
void give_up_colours(std::string& out, sgr_progress& p) {
    out.append(p.held.data(), p.held_count);
    p.held_count = 0;
    p.colour_change = false;
}

// A byte of a control sequence's parameters (0x30-0x3F) or intermediates (0x20-0x2F).
void parameter_byte(std::string& out, sgr_progress& p, std::uint8_t b) {
    if (!p.colour_change) {
        out += static_cast<char>(b);
        return;
    }
    if (b >= '0' && b <= '9') {
        if (p.value < 1000) p.value = p.value * 10 + (b - '0');
    } else if (b == ';') {
        end_parameter(p);
    } else {
        give_up_colours(out, p);  // a private marker or an intermediate: no colour change
        out += static_cast<char>(b);
        return;
    }
    p.held[p.held_count++] = static_cast<char>(b);
    if (p.held_count == p.held.size()) give_up_colours(out, p);
}

// The parameters of a colour change with every empty one written as its 0.
void append_parameters(std::string& out, std::string_view held) {
    while (true) {
        const std::size_t end = held.find(';');
        const std::string_view parameter = held.substr(0, end);
        out.append(parameter.empty() ? "0" : parameter);
        if (end == std::string_view::npos) return;
        out += ';';
        held.remove_prefix(end + 1);
    }
}

// The final byte: a colour change that reset the attributes names what it left unsaid.
void final_byte(std::string& out, sgr_progress& p, std::uint8_t b) {
    if (b == 'm' && p.colour_change) {
        end_parameter(p);
        append_parameters(out, std::string_view(p.held.data(), p.held_count));
        if (p.reset) {
            if (!p.foreground) out.append(";37");
            if (!p.background) out.append(";40");
        }
    } else {
        out.append(p.held.data(), p.held_count);
    }
    p.held_count = 0;
    out += static_cast<char>(b);
}

// The bytes of a sequence, from where the last write left off; false at the first byte
// that is text again (which is not taken).
bool sequence_byte(std::string& out, std::uint8_t b) {
    sgr_progress& p = codec_sgr;
    if (codec_place == ansi_place::escape) {
        // ESC [ opens a control sequence; ESC and another printable byte is all of one.
        if (b < 0x20 || b >= 0x7F) {
            codec_place = ansi_place::text;  // no sequence after all: the byte is text
            return false;
        }
        out += static_cast<char>(b);
        codec_place = b == '[' ? ansi_place::control_sequence : ansi_place::text;
        p = {};
    } else if (b >= 0x20 && b < 0x40) {
        parameter_byte(out, p, b);
    } else if (b >= 0x40 && b < 0x7F) {
        final_byte(out, p, b);
        codec_place = ansi_place::text;
    } else if (b < 0x20 && b != esc) {
        give_up_colours(out, p);
        out += static_cast<char>(b);  // a control inside a sequence: acted on as it stands
    } else {
        give_up_colours(out, p);
        codec_place = ansi_place::text;  // a broken sequence: the byte is text again
        return false;
    }
    return true;
}

}  // namespace

void init_charset_codec() {
    codec_place = ansi_place::text;
    codec_sgr = {};
}

void append_utf8(std::string& out, std::string_view in) {
    std::size_t i = 0;
    while (i < in.size()) {
        const auto b = static_cast<std::uint8_t>(in[i]);
        if (codec_place != ansi_place::text) {
            if (sequence_byte(out, b)) ++i;
            continue;
        }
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
        if (b == esc) codec_place = ansi_place::escape;
        ++i;
    }
}

void append_cp437(std::string& out, std::string_view in) {
    std::size_t i = 0;
    while (i < in.size()) {
        if (codec_place != ansi_place::text) {
            if (sequence_byte(out, static_cast<std::uint8_t>(in[i]))) ++i;
            continue;
        }
        // Everything up to the next ESC, with it, as it stands.
        const void* found = std::memchr(in.data() + i, esc, in.size() - i);
        const std::size_t end =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - in.data()) + 1
                  : in.size();
        out.append(in.data() + i, end - i);
        if (found) codec_place = ansi_place::escape;
        i = end;
    }
}

}  // namespace platform
