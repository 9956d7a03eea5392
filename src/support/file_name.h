// File names held to the widths the host's files give them (a DOS name of at most N
// characters keeps its first N, as any fixed-width text does), except a Linux path: a name
// with no drive and a '/' in it keeps its full length, up to the longest path Linux takes,
// so that a board deep in a directory tree works without a mapped drive.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace support {

constexpr std::size_t longest_path = 4096;

// A name that is a Linux path: no drive letter in front, and a '/' somewhere.
inline bool is_linux_path(std::string_view name) {
    bool drive = name.size() >= 2 && name[1] == ':';
    return !drive && name.find('/') != std::string_view::npos;
}

// The name as a file name of DOS width n holds it.
inline std::string_view at_dos_width(std::string_view name, std::size_t n) {
    return name.substr(0, is_linux_path(name) ? longest_path : n);
}

template <std::size_t N>
class file_name {
  public:
    file_name() = default;
    file_name(std::string_view s) { assign(s); }    // NOLINT: implicit, as assignment is
    file_name(const char* s) { assign(s); }         // NOLINT
    file_name(const std::string& s) { assign(s); }  // NOLINT

    file_name& operator=(std::string_view s) {
        assign(s);
        return *this;
    }
    file_name& operator=(const char* s) { return *this = std::string_view(s); }
    file_name& operator=(const std::string& s) { return *this = std::string_view(s); }

    file_name& operator+=(std::string_view s) {
        std::string joined = text_ + std::string(s);
        assign(joined);
        return *this;
    }

    void assign(std::string_view s) { text_ = at_dos_width(s, N); }
    void clear() { text_.clear(); }
    void truncate(std::size_t n) {
        if (n < text_.size()) text_.resize(n);
    }

    std::size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    char operator[](std::size_t i) const { return text_[i]; }
    char first() const { return text_.empty() ? '\0' : text_[0]; }
    std::string_view view() const { return text_; }
    operator std::string_view() const { return text_; }  // NOLINT
    const std::string& str() const { return text_; }

    friend bool operator==(const file_name& a, std::string_view b) { return a.view() == b; }

  private:
    std::string text_;
};

}  // namespace support
