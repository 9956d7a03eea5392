#include "support/wildcard.h"

#include <string>

#include "support/strings.h"

namespace support {

// Pattern from position i against name from position j (0-based). The name ends in a
// blank; a position past its end counts as that blank.
static bool match_from(std::string_view pat, std::size_t i, const std::string& name,
                       std::size_t j) {
    auto at = [&](std::size_t k) { return k < name.size() ? name[k] : ' '; };
    while (true) {
        if (i >= pat.size()) return at(j) == ' ';
        if (pat[i] == at(j)) {
            ++i;
            ++j;
            continue;
        }
        if (at(j) == ' ') return false;
        if (pat[i] == '?') {
            ++i;
            ++j;
            continue;
        }
        if (pat[i] != '*') return false;
        if (i + 1 == pat.size()) return true;
        for (std::size_t k = j; at(k) != ' '; ++k)
            if (match_from(pat, i + 1, name, k)) return true;
        return false;
    }
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
    if (!pattern.empty() && pattern[0] == '*') {
        if (pattern == "*.*") return true;
        if (pattern == "*.") {
            std::size_t dot = name.find('.');
            return dot == std::string_view::npos || dot + 1 > 9;
        }
        return false;
    }
    pattern = pattern.substr(0, 13);
    std::string n = upcase_str(name.substr(0, 12));
    if (n.empty() || n.back() != ' ') n += ' ';
    return match_from(pattern, 0, n, 0);
}

}  // namespace support
