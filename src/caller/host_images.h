// Byte-exact images of the host's caller files: PCBOARD.SYS and one record of the USERS
// file. Every drop-file reader fills them and every writer takes from them. Text fields
// are blank-padded, numbers little-endian; bytes this program does not interpret are
// carried through unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace caller {

// A little-endian 16-bit field.
template <typename T>
struct le16 {
    // Stored as bytes, not as a 16-bit integer, so the type has alignment 1 and can sit at odd
    // offsets such as 23 without the compiler adding padding.
    std::uint8_t bytes[2];

    operator T() const {  // NOLINT: fields read like the numbers they hold
        // Low byte first: 0x34, 0x12 reads as 0x1234 on a machine of either byte order. The outer
        // cast gives the sign, so 0xFF, 0xFF is 65535 as u16le and -1 as i16le.
        return static_cast<T>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
    }
    le16& operator=(T v) {
        auto u = static_cast<std::uint16_t>(v);
        bytes[0] = static_cast<std::uint8_t>(u & 0xFF);
        bytes[1] = static_cast<std::uint8_t>(u >> 8);
        return *this;
    }
    // The sum is cut back to 16 bits without a check, so a u16le of 65535 plus 1 becomes 0. A
    // caller that needs a ceiling must test before adding.
    le16& operator+=(int v) { return *this = static_cast<T>(static_cast<T>(*this) + v); }
};
using u16le = le16<std::uint16_t>;
using i16le = le16<std::int16_t>;

// Exactly N characters with no terminating zero, so the data must not be handed to code that
// expects a C string.
template <std::size_t N>
using field = std::array<char, N>;
using flag_field = field<2>;  // "-1" on, " 0" (or "00") off; only the first byte counts
using mbf_bytes = std::array<std::uint8_t, 8>;

// The text of a blank-padded field, trailing characters of code 32 or less removed.
template <std::size_t N>
std::string field_text(const field<N>& f) {
    // Works back from the end, so inner blanks stay: "ANN LEE   " gives "ANN LEE", and a field of
    // blanks or zeros gives an empty string. The unsigned cast keeps codes above 127, which a
    // signed char would make negative and so remove.
    std::size_t n = N;
    while (n > 0 && static_cast<unsigned char>(f[n - 1]) <= 32) --n;
    return std::string(f.data(), n);
}
// The first N characters of text, padded with blanks.
template <std::size_t N>
void set_field(field<N>& f, std::string_view text) {
    // Each byte of the field is rewritten, so nothing of a longer earlier value remains: "BOB" in
    // a field<5> is stored as "BOB" and two blanks. Longer text is cut without notice.
    for (std::size_t i = 0; i < N; ++i) f[i] = i < text.size() ? text[i] : ' ';
}
template <std::size_t N>
void blank_field(field<N>& f) {
    f.fill(' ');
}
// "-1" is on; "0", a blank and a zero byte are all off.
inline bool flag_on(const flag_field& f) { return f[0] == '-'; }

// The first 144 bytes of PCBOARD.SYS.
struct pcbsys_rec {
    // load_pcbsys zeroes this image and then reads the file straight over it, so fields that a
    // short PCBOARD.SYS does not reach hold zero bytes, not blanks.
    flag_field display_flag;                          // 0
    flag_field printer_flag;                          // 2
    flag_field page_bell_flag;                        // 4
    flag_field caller_alarm_flag;                     // 6
    char sysop_flag;                                  // 8: blank, 'N' or 'X'
    // save_pcbsys_logged_off blanks 119 bytes from here, offsets 9 to 127. The flags before this
    // one and conf_word lie outside that range and survive.
    flag_field error_corrected_flag;                  // 9
    // 'Y' turns graphics_on; '7' leaves it off and makes read_pcboard_dat set strip_bit7 instead.
    char graphics_mode;                               // 11: 'Y', 'N' or '7'
    char node_chat_status;                            // 12
    field<5> port_speed;                              // 13
    // load_pcbsys looks at the first byte alone: 'L' means a local session.
    field<5> connect_speed;                           // 18: digits or "Local"
    // load_user and save_user subtract 1 to get the record index. Text left here instead of a
    // number reads as 8224 for two blanks or 12589 for "-1", and load_pcbsys refuses both as
    // nobody logged on.
    u16le user_number;                                // 23: record number in USERS, from 1
    field<15> first_name;                             // 25
    field<12> password;                               // 40
    i16le logon_minute;                               // 52: minutes after midnight
    i16le time_used_today;                            // 54
    field<5> logon_time;                              // 56: HH:MM
    i16le time_allowed;                               // 61
    i16le download_kbytes;                            // 63: 32767 means unlimited
    std::uint8_t conference;                          // 65
    std::array<std::uint8_t, 5> conferences_joined;   // 66
    std::array<std::uint8_t, 5> conferences_scanned;  // 71
    i16le conference_add_time;                        // 76
    i16le credit_minutes;                             // 78
    field<4> language;                                // 80
    // caller_name is taken from here and not from the name in the USERS record.
    field<25> full_name;                              // 84: a first byte of 32 or less means nobody
    i16le minutes_left;                               // 109
    std::uint8_t node_number;                         // 111
    field<5> event_time;                              // 112
    flag_field event_active;                          // 117
    std::array<std::uint8_t, 2> reserved_119;
    std::array<std::uint8_t, 4> memorized_message;  // 121
    std::uint8_t com_port;                          // 125
    std::array<std::uint8_t, 16> rest_126;
    // save_pcbsys refills this from the user record before each write: a last_conference of 7
    // gives 7, and 255 with a last_conference_word of 300 gives 300.
    u16le conf_word;  // 142
};
// The struct is read and written as raw memory, so its layout is the file format. The size check
// catches padding or a missing byte; the offset checks catch fields that changed places, which
// would leave the size the same.
static_assert(sizeof(pcbsys_rec) == 144);
static_assert(offsetof(pcbsys_rec, sysop_flag) == 8);
static_assert(offsetof(pcbsys_rec, error_corrected_flag) == 9);
static_assert(offsetof(pcbsys_rec, graphics_mode) == 11);
static_assert(offsetof(pcbsys_rec, port_speed) == 13);
static_assert(offsetof(pcbsys_rec, connect_speed) == 18);
static_assert(offsetof(pcbsys_rec, user_number) == 23);
static_assert(offsetof(pcbsys_rec, first_name) == 25);
static_assert(offsetof(pcbsys_rec, password) == 40);
static_assert(offsetof(pcbsys_rec, logon_minute) == 52);
static_assert(offsetof(pcbsys_rec, time_used_today) == 54);
static_assert(offsetof(pcbsys_rec, logon_time) == 56);
static_assert(offsetof(pcbsys_rec, time_allowed) == 61);
static_assert(offsetof(pcbsys_rec, download_kbytes) == 63);
static_assert(offsetof(pcbsys_rec, conference) == 65);
static_assert(offsetof(pcbsys_rec, conferences_joined) == 66);
static_assert(offsetof(pcbsys_rec, conferences_scanned) == 71);
static_assert(offsetof(pcbsys_rec, conference_add_time) == 76);
static_assert(offsetof(pcbsys_rec, credit_minutes) == 78);
static_assert(offsetof(pcbsys_rec, language) == 80);
static_assert(offsetof(pcbsys_rec, full_name) == 84);
static_assert(offsetof(pcbsys_rec, minutes_left) == 109);
static_assert(offsetof(pcbsys_rec, node_number) == 111);
static_assert(offsetof(pcbsys_rec, event_time) == 112);
static_assert(offsetof(pcbsys_rec, memorized_message) == 121);
static_assert(offsetof(pcbsys_rec, com_port) == 125);
static_assert(offsetof(pcbsys_rec, conf_word) == 142);

// PCBOARD.SYS beyond its first 144 bytes.
constexpr std::size_t pcbsys_extra_size = 1000;

// One 400-byte record of the USERS file.
struct user_rec {
    field<25> name;         // 0
    field<24> city;         // 25
    field<12> password;     // 49
    field<13> data_phone;   // 61
    field<13> home_phone;   // 74
    field<6> last_date_on;  // 87: YYMMDD
    field<5> last_time_on;  // 93: HH:MM
    char expert_mode;       // 98: 'Y' expert
    std::array<std::uint8_t, 2> reserved_99;
    field<6> last_dir_scan;                       // 101: YYMMDD
    // Becomes security_level at load unless the registration has expired.
    std::uint8_t security;                        // 107
    u16le times_on;                               // 108
    std::uint8_t page_length;                     // 110
    u16le uploads;                                // 111
    u16le downloads;                              // 113
    // Microsoft Binary Format differs from IEEE, so these bytes need converting and cannot simply
    // be copied into a C++ double.
    mbf_bytes day_bytes;                          // 115: MBF double
    field<30> comment;                            // 123
    field<30> sysop_comment;                      // 153
    i16le minutes_today;                          // 183
    // Compared as text with today's date, and only while check_expiry is on. The test is "less
    // than", so the expiry day itself still counts as valid.
    field<6> expiry_date;                         // 185: YYMMDD; '0' first means none
    // Replaces security_level in memory after expiry; the security byte of the record is left as
    // it was.
    std::uint8_t expired_security;                // 191
    // A conference below 0 or above max_conference makes current_conference 0, but this field
    // keeps its value.
    std::uint8_t last_conference;                 // 192: 255 means see last_conference_word
    std::array<std::uint8_t, 5> conf_registered;  // 193
    std::array<std::uint8_t, 5> reserved_198;
    std::array<std::uint8_t, 5> conf_scan;  // 203
    mbf_bytes total_down_bytes;             // 208: MBF double
    mbf_bytes total_up_bytes;               // 216: MBF double
    std::array<std::uint8_t, 169> reserved_224;
    std::uint8_t conf_number;  // 393
    // Base name of the caller's scratch and mail archives: 12 with ".ZIP" gives 12.ZIP, as
    // build_door_names puts it together.
    std::uint8_t file_number;  // 394
    std::uint8_t reserved_395;
    u16le extra_kbytes;          // 396
    u16le last_conference_word;  // 398
};
// load_user and save_user pass the whole struct as one record, so it must be exactly as long as
// the host's.
static_assert(sizeof(user_rec) == 400);
static_assert(offsetof(user_rec, city) == 25);
static_assert(offsetof(user_rec, password) == 49);
static_assert(offsetof(user_rec, data_phone) == 61);
static_assert(offsetof(user_rec, home_phone) == 74);
static_assert(offsetof(user_rec, last_date_on) == 87);
static_assert(offsetof(user_rec, last_time_on) == 93);
static_assert(offsetof(user_rec, expert_mode) == 98);
static_assert(offsetof(user_rec, last_dir_scan) == 101);
static_assert(offsetof(user_rec, security) == 107);
static_assert(offsetof(user_rec, times_on) == 108);
static_assert(offsetof(user_rec, page_length) == 110);
static_assert(offsetof(user_rec, uploads) == 111);
static_assert(offsetof(user_rec, downloads) == 113);
static_assert(offsetof(user_rec, day_bytes) == 115);
static_assert(offsetof(user_rec, comment) == 123);
static_assert(offsetof(user_rec, sysop_comment) == 153);
static_assert(offsetof(user_rec, minutes_today) == 183);
static_assert(offsetof(user_rec, expiry_date) == 185);
static_assert(offsetof(user_rec, expired_security) == 191);
static_assert(offsetof(user_rec, last_conference) == 192);
static_assert(offsetof(user_rec, conf_registered) == 193);
static_assert(offsetof(user_rec, conf_scan) == 203);
static_assert(offsetof(user_rec, total_down_bytes) == 208);
static_assert(offsetof(user_rec, total_up_bytes) == 216);
static_assert(offsetof(user_rec, conf_number) == 393);
static_assert(offsetof(user_rec, file_number) == 394);
static_assert(offsetof(user_rec, extra_kbytes) == 396);
static_assert(offsetof(user_rec, last_conference_word) == 398);

}  // namespace caller
