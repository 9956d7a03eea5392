// Length-prefixed texts with a declared maximum, the program's one string type for values
// whose width is part of the behaviour (a caller's name, a file name, a message argument).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace support {

// A text of at most N bytes. Assigning or appending a longer value keeps the first N bytes.
// Bytes are 8-bit CP437 characters; nothing here knows about UTF-8.
template <std::size_t N>
class pstr {
    static_assert(N >= 1 && N <= 255, "a length-prefixed text holds at most 255 characters");

  public:
    static constexpr std::size_t capacity = N;

    pstr() = default;
    pstr(std::string_view s) { assign(s); }    // NOLINT: implicit, as assignment is
    pstr(const char* s) { assign(s); }         // NOLINT
    pstr(const std::string& s) { assign(s); }  // NOLINT
    template <std::size_t M>
    pstr(const pstr<M>& other) {  // NOLINT
        assign(other.view());
    }

    pstr& operator=(std::string_view s) {
        assign(s);
        return *this;
    }
    pstr& operator=(const char* s) {
        assign(s);
        return *this;
    }
    pstr& operator=(const std::string& s) {
        assign(s);
        return *this;
    }
    template <std::size_t M>
    pstr& operator=(const pstr<M>& other) {
        assign(other.view());
        return *this;
    }
    pstr& operator+=(std::string_view s) {
        std::size_t room = N - len_;
        std::size_t n = std::min(room, s.size());
        if (n) std::memcpy(bytes_.data() + len_, s.data(), n);
        len_ = static_cast<std::uint8_t>(len_ + n);
        return *this;
    }
    pstr& operator+=(char c) {
        if (len_ < N) bytes_[len_++] = c;
        return *this;
    }

    void assign(std::string_view s) {
        std::size_t n = std::min(N, s.size());
        if (n) std::memmove(bytes_.data(), s.data(), n);
        len_ = static_cast<std::uint8_t>(n);
    }
    void clear() { len_ = 0; }
    // Shortens the text to n characters; a larger n changes nothing.
    void truncate(std::size_t n) {
        if (n < len_) len_ = static_cast<std::uint8_t>(n);
    }

    std::size_t size() const { return len_; }
    bool empty() const { return len_ == 0; }
    const char* data() const { return bytes_.data(); }
    char operator[](std::size_t i) const { return bytes_[i]; }
    char& operator[](std::size_t i) { return bytes_[i]; }
    // The first character, or NUL for an empty text (as the host tests a first character).
    char first() const { return len_ ? bytes_[0] : '\0'; }

    std::string_view view() const { return {bytes_.data(), len_}; }
    operator std::string_view() const { return view(); }  // NOLINT
    std::string str() const { return std::string(view()); }

    friend bool operator==(const pstr& a, std::string_view b) { return a.view() == b; }

  private:
    std::uint8_t len_ = 0;
    std::array<char, N> bytes_{};
};

}  // namespace support
