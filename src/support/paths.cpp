#include "support/paths.h"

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

// Index just past the directory part: after the last '\' or '/', or else after a drive.
static std::size_t name_start(std::string_view path) {
    std::size_t p = path.find_last_of("\\/");
    if (p != std::string_view::npos) return p + 1;
    return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

std::string dir_part(std::string_view path) {
    std::size_t start = name_start(path);
    // The separator goes, a drive's colon stays.
    if (start > 0 && path[start - 1] != ':') --start;
    return std::string(path.substr(0, start));
}

std::string file_part(std::string_view path) { return std::string(path.substr(name_start(path))); }

}  // namespace support
