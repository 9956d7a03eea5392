/*
 * Trimming, padding and upper-casing build new strings and leave their input unchanged. Saved
 * texts change in place, and appendstr stores its result through savestr. Bits are numbered from
 * the lowest bit of the first byte.
 */
#include "support/strings.h"

#include <algorithm>

#include "platform/os/process.h"
#include "support/log_output.h"

namespace support {

std::string upcase_str(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Compared as unsigned: where char is signed, a CP437 letter above 127 would be negative and be
// trimmed as a blank.
static bool is_blank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string rtrim(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && is_blank(s[n - 1])) --n;
    return std::string(s.substr(0, n));
}

std::string ltrim(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && is_blank(s[i])) ++i;
    return std::string(s.substr(i));
}

int char_pos(char c, std::string_view s) {
    std::size_t p = s.find(c);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

std::string pad_to(std::string_view s, int n) {
    // A negative n gives an empty string; 100 gives 80 characters.
    n = std::clamp(n, 0, 80);
    std::string out(s.substr(0, std::min(s.size(), static_cast<std::size_t>(n))));
    out.resize(static_cast<std::size_t>(n), ' ');
    return out;
}

bool env_on(std::string_view name) {
    return upcase_str(platform::get_env(name.substr(0, 20))) == "ON";
}

void savestr(saved_text& p, std::string_view s) {
    p.reset();
    if (platform::heap_max_avail() < s.size() + 100)
        write_log_output("out of heap, savestr: [" + std::string(s) + "]");
    p.emplace(s);
}

void freestr(saved_text& p) { p.reset(); }

void appendstr(saved_text& p, std::string_view s) {
    // Joined in a separate string, because savestr empties p before it copies s.
    std::string joined(saved_or_empty(p));
    joined += s.substr(0, 128);
    savestr(p, joined);
}

std::string_view saved_or_empty(const saved_text& p) {
    return p ? std::string_view(*p) : std::string_view();
}

void set_bit(std::uint8_t* bytes, int n, bool on) {
    // Bit 10 is mask 4 in byte 1; n must lie within the caller's array.
    std::uint8_t mask = static_cast<std::uint8_t>(1u << (n % 8));
    if (on)
        bytes[n / 8] |= mask;
    else
        bytes[n / 8] &= static_cast<std::uint8_t>(~mask);
}

bool get_bit(const std::uint8_t* bytes, int n) { return (bytes[n / 8] >> (n % 8)) & 1; }

bool any_bits(int a, int b) { return (a & b & 0xFF) != 0; }

}  // namespace support
