// The PC's character set, code page 437, against Unicode: how the console shows a screen
// byte and which byte a typed character stands for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// One code point per byte. 1-31 and 127 are the glyphs the PC draws for them (24 and 25
// are the arrows); 0 shows as a blank, as on the PC.
inline constexpr std::array<char16_t, 256> cp437_unicode = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// A byte's glyph encoded as UTF-8 (every glyph lies below U+10000: at most three bytes).
struct utf8_glyph {
    std::array<char, 3> bytes{};
    std::uint8_t length = 0;
    constexpr std::string_view text() const { return {bytes.data(), length}; }
};

constexpr utf8_glyph encode_utf8(char16_t cp) {
    utf8_glyph g;
    if (cp < 0x80) {
        g.bytes[0] = static_cast<char>(cp);
        g.length = 1;
    } else if (cp < 0x800) {
        g.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        g.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        g.length = 2;
    } else {
        g.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        g.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        g.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        g.length = 3;
    }
    return g;
}

inline constexpr std::array<utf8_glyph, 256> cp437_utf8 = [] {
    std::array<utf8_glyph, 256> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = encode_utf8(cp437_unicode[i]);
    return t;
}();

// The printable byte (32-126, 128-255) that shows the code point, or -1. The control
// glyphs are not reversed: a typed arrow or smiley must not act as a control key.
constexpr int cp437_from_unicode(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
    for (int b = 0x80; b < 0x100; ++b)
        if (cp437_unicode[static_cast<std::size_t>(b)] == cp) return b;
    return -1;
}

// The bytes that may follow a UTF-8 lead byte in second place (later ones are always
// 80-BF); a length of 0 for a byte that leads nothing. The narrow ranges keep out
// overlong forms, surrogates and code points beyond U+10FFFF.
struct utf8_lead {
    std::size_t length;
    std::uint8_t low, high;
};

constexpr utf8_lead lead_of(std::uint8_t b) {
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// The UTF-8 character at the front of raw (whose first byte is 0x80 or more): the bytes it
// takes and the CP437 byte that shows it, -1 for none (CP437 lacks it, or the bytes are
// broken UTF-8, then only as far as they are broken). A length of 0: the character may
// still be completed; with final nothing more comes, and what there is counts as broken.
struct utf8_char {
    std::size_t length = 0;
    int byte = -1;
};

constexpr utf8_char decode_utf8_char(std::string_view raw, bool final) {
    const auto lead = static_cast<std::uint8_t>(raw[0]);
    const utf8_lead form = lead_of(lead);
    if (form.length == 0) return {1, -1};
    char32_t cp = lead & (0x7F >> form.length);
    for (std::size_t i = 1; i < form.length; ++i) {
        if (i == raw.size()) return final ? utf8_char{i, -1} : utf8_char{};
        const auto b = static_cast<std::uint8_t>(raw[i]);
        const std::uint8_t low = i == 1 ? form.low : 0x80, high = i == 1 ? form.high : 0xBF;
        if (b < low || b > high) return {i, -1};  // b begins the next character
        cp = (cp << 6) | (b & 0x3F);
    }
    return {form.length, cp437_from_unicode(cp)};
}

}  // namespace platform
