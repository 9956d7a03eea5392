// The PC keyboard's scan codes: the second byte of an extended key (0 and its scan code),
// whichever terminal sent it. The key decoder produces them, the line editor and the
// sysop's function keys act on them.
#pragma once

#include <cstdint>

namespace platform::scan {

constexpr std::uint8_t f1 = 0x3B, f2 = 0x3C, f3 = 0x3D, f4 = 0x3E, f5 = 0x3F, f6 = 0x40, f7 = 0x41,
                       f8 = 0x42, f9 = 0x43, f10 = 0x44;
constexpr std::uint8_t shift_f1 = 0x54, shift_f2 = 0x55, shift_f3 = 0x56, shift_f4 = 0x57,
                       shift_f5 = 0x58, shift_f6 = 0x59, shift_f7 = 0x5A, shift_f8 = 0x5B,
                       shift_f9 = 0x5C, shift_f10 = 0x5D;
constexpr std::uint8_t home = 0x47, up = 0x48, pg_up = 0x49, left = 0x4B, right = 0x4D, end = 0x4F,
                       down = 0x50, pg_dn = 0x51, insert = 0x52, del = 0x53;

// The scan codes of the letter keys, A to Z, which Alt and a letter sends.
constexpr std::uint8_t letter_scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Alt and the letter, either case.
constexpr std::uint8_t alt(char letter) {
    return letter_scan[static_cast<unsigned char>(letter | 0x20) - 'a'];
}

}  // namespace platform::scan
