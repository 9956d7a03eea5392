#include "platform/line/charset_codec.h"

#include <algorithm>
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

bool parameter(std::uint8_t b) { return (b >= '0' && b <= '9') || b == ';'; }
bool final_byte(std::uint8_t b) { return b >= 0x40 && b < 0x7F; }

// What the parameters of a colour change do.
struct colours {
    bool reset = false;                           // a 0, or an empty parameter
    bool foreground = false, background = false;  // set since the last reset
    bool empty = false;  // an empty parameter, which must be written as its 0
};

// What a parameter does to the colours, by its value (one beyond the table does nothing).
enum colour_effect : std::uint8_t {
    sets_foreground = 1,
    sets_background = 2,
    resets = 4,
    extends = 8,  // an extended colour: the parameters after it are not looked at
};
constexpr std::array<std::uint8_t, 108> colour_effects = [] {
    std::array<std::uint8_t, 108> t{};
    t[0] = resets;
    for (std::size_t v = 30; v <= 37; ++v) t[v] = t[v + 60] = sets_foreground;
    for (std::size_t v = 40; v <= 47; ++v) t[v] = t[v + 60] = sets_background;
    t[38] = sets_foreground | extends;
    t[48] = sets_background | extends;
    return t;
}();

// The parameters (digits and ';') at the front of `in`, at most `limit` of them: how many
// there are, and what they do as a colour change.
std::size_t read_parameters(std::string_view in, std::size_t limit, colours& c) {
    const char* const first = in.data();
    const char* const end = first + std::min(limit, in.size());
    const char* at = first;
    unsigned state = 0;
    if (c.reset) state |= resets;
    if (c.foreground) state |= sets_foreground;
    if (c.background) state |= sets_background;
    bool empty = c.empty;
    while (true) {
        const char* const digits = at;
        unsigned value = 0;
        for (; at < end && static_cast<unsigned char>(*at - '0') <= 9; ++at)
            if (at - digits < 4) value = value * 10 + static_cast<unsigned>(*at - '0');
        empty |= at == digits;
        const unsigned effect = value < colour_effects.size() ? colour_effects[value] : 0u;
        // A reset forgets the colours set before it; once extended, nothing changes.
        const unsigned next = (effect & resets) ? unsigned{resets} : (state | effect);
        state = (state & extends) ? state : next;
        if (at == end || *at != ';') break;
        ++at;
    }
    c.reset = state & resets;
    c.foreground = state & sets_foreground;
    c.background = state & sets_background;
    c.empty = empty;
    return static_cast<std::size_t>(at - first);
}

// Whether a colour change must be written other than it stands.
bool rewritten(const colours& c) {
    return c.empty || (c.reset && (!c.foreground || !c.background));
}

// The colours a reset among a colour change's parameters left unsaid, to follow them.
std::string_view unsaid(const colours& c) {
    if (!c.reset || (c.foreground && c.background)) return {};
    return !c.foreground ? (!c.background ? ";37;40" : ";37") : ";40";
}

// A colour change's parameters, every empty one as its 0, then the colours a reset among
// them left unsaid.
void append_colour_change(std::string& out, std::string_view parameters, const colours& c) {
    if (!c.empty) {
        out.append(parameters);
    } else {
        while (true) {
            const std::size_t end = parameters.find(';');
            const std::string_view p = parameters.substr(0, end);
            out.append(p.empty() ? "0" : p);
            if (end == std::string_view::npos) break;
            out += ';';
            parameters.remove_prefix(end + 1);
        }
    }
    out.append(unsaid(c));
}

// The length of a whole control sequence at the front of `in`, which follows ESC [, with
// what it does as a colour change: its parameters and its final byte; 0 when the write
// ends before it does, or it holds more than digits and ';' (it is then taken byte by byte).
std::size_t whole_sequence(std::string_view in, colours& c) {
    const std::size_t n = read_parameters(in, sgr_held_size, c);
    return n < in.size() && n < sgr_held_size && final_byte(static_cast<std::uint8_t>(in[n]))
               ? n + 1
               : 0;
}

// What is held goes out as it stands, and the sequence is no colour change of ours.
void give_up_colours(std::string& out, sgr_progress& p) {
    out.append(p.held.data(), p.held_count);
    p.held_count = 0;
    p.colour_change = false;
}

// A byte of a sequence cut between two writes or of an unusual one, from where the last
// write left off; false at the first byte that is text again (which is not taken).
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
        if (!p.colour_change || !parameter(b)) {
            give_up_colours(out, p);  // a private marker or an intermediate: no colour change
            out += static_cast<char>(b);
        } else {
            p.held[p.held_count++] = static_cast<char>(b);
            if (p.held_count == p.held.size()) give_up_colours(out, p);
        }
    } else if (final_byte(b)) {
        const std::string_view held(p.held.data(), p.held_count);
        colours c;
        if (b == 'm' && p.colour_change && read_parameters(held, held.size(), c) == held.size())
            append_colour_change(out, held, c);
        else
            out.append(held);
        p.held_count = 0;
        out += static_cast<char>(b);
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

// The rest of a sequence that an earlier write or an earlier byte began: past it, or the
// end of this write.
std::size_t finish_sequence(std::string& out, std::string_view in, std::size_t at) {
    while (at < in.size() && codec_place != ansi_place::text)
        if (sequence_byte(out, static_cast<std::uint8_t>(in[at]))) ++at;
    return at;
}

// An ESC at in[at], and its sequence: past them. A whole sequence of digits and ';' is
// taken in one step, anything else byte by byte.
std::size_t escape_at(std::string& out, std::string_view in, std::size_t at) {
    colours c;
    const std::size_t n =
        at + 1 < in.size() && in[at + 1] == '[' ? whole_sequence(in.substr(at + 2), c) : 0;
    if (n == 0) {
        out += static_cast<char>(esc);
        codec_place = ansi_place::escape;
        return finish_sequence(out, in, at + 1);
    }
    const std::string_view parameters = in.substr(at + 2, n - 1);
    const char last = in[at + 1 + n];
    out.append("\x1b[");
    if (last == 'm')
        append_colour_change(out, parameters, c);
    else
        out.append(parameters);
    out += last;
    return at + 2 + n;
}

}  // namespace

void init_charset_codec() {
    codec_place = ansi_place::text;
    codec_sgr = {};
}

void append_utf8(std::string& out, std::string_view in) {
    std::size_t i = finish_sequence(out, in, 0);
    while (i < in.size()) {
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
        const auto b = static_cast<std::uint8_t>(in[i]);
        if (b == esc) {
            i = escape_at(out, in, i);
            continue;
        }
        if (text_bytes[b] == text_byte::glyph)
            out.append(cp437_utf8[b].text());
        else
            out += static_cast<char>(b);
        ++i;
    }
}

void append_for_cp437(std::string& out, std::string_view in) {
    std::size_t i = finish_sequence(out, in, 0);
    std::size_t copied = i;  // what is out already: the rest goes in runs as it stands
    while (i < in.size()) {
        const std::size_t at = in.find(static_cast<char>(esc), i);
        if (at == std::string_view::npos) break;
        colours c;
        const std::size_t n =
            at + 1 < in.size() && in[at + 1] == '[' ? whole_sequence(in.substr(at + 2), c) : 0;
        if (n == 0) {
            out.append(in.data() + copied, at - copied);
            i = copied = escape_at(out, in, at);
            continue;
        }
        const std::size_t last = at + 1 + n;
        if (in[last] == 'm' && rewritten(c)) {
            if (c.empty) {
                out.append(in.data() + copied, at + 2 - copied);
                append_colour_change(out, in.substr(at + 2, n - 1), c);
            } else {
                out.append(in.data() + copied, last - copied);  // the parameters as they are
                out.append(unsaid(c));
            }
            copied = last;  // the final byte goes with the next run
        }
        i = last + 1;
    }
    out.append(in.data() + copied, in.size() - copied);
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
