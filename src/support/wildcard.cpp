#include "support/wildcard.h"

#include "support/strings.h"

namespace support {

namespace {

struct name_parts {
    std::string_view name, extension;
};

// A name without a '.' has an empty extension.
name_parts split(std::string_view s) {
    std::size_t dot = s.rfind('.');
    if (dot == std::string_view::npos) return {s, {}};
    return {s.substr(0, dot), s.substr(dot + 1)};
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Position by position, as DOS compares the blank-padded fields: a '?' also takes the
// padding after the name, and a '*' fills the rest of the field with '?'.
bool part_matches(std::string_view pattern, std::string_view part) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '*') return true;
        if (pattern[i] == '?') continue;
        if (i >= part.size() || upper(pattern[i]) != upper(part[i])) return false;
    }
    return part.size() <= pattern.size();
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
    // Trailing blanks are the fields' padding.
    const std::string p = rtrim(pattern);
    const std::string n = rtrim(name);
    const name_parts pp = split(p), np = split(n);
    return part_matches(pp.name, np.name) && part_matches(pp.extension, np.extension);
}

}  // namespace support
