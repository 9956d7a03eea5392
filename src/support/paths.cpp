#include "support/paths.h"

#include <algorithm>

#include "support/file_name.h"
#include "support/strings.h"

namespace support {

static std::string at_most_50(std::string s) { return std::string(at_dos_width(s, 50)); }

std::string path_join(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (out.empty() || out.back() != '\\') out += '\\';
    out += name;
    return at_most_50(upcase_str(out));
}

std::string path_concat(std::string_view a, std::string_view b, std::string_view c) {
    std::string out(a);
    out += b;
    out += c;
    return at_most_50(upcase_str(out));
}

// Index just past the directory part: after the last '\' or the drive's ':'.
static std::size_t name_start(std::string_view path) {
    std::size_t p = path.find_last_of("\\:");
    return p == std::string_view::npos ? 0 : p + 1;
}

std::string dir_part(std::string_view path) {
    std::string dir(path.substr(0, name_start(path)));
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
    return at_most_50(dir);
}

std::string file_part(std::string_view path) {
    if (path.empty()) return {};
    unsigned char first = static_cast<unsigned char>(path[0]);
    bool dos_path = (first >= 65 && path.size() <= 2) || (path.size() > 1 && path[1] == ':') ||
                    path[0] == '\\';
    if (!dos_path) return at_most_50(std::string(path));
    std::string p(path);
    std::replace(p.begin(), p.end(), '/', '\\');
    return at_most_50(p.substr(name_start(p)));
}

}  // namespace support
