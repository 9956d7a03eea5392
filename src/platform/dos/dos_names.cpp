/*
 * Resolves a DOS name one component at a time against the directories on disk. map_dos_name picks
 * a starting directory and splits the rest at slashes; find_entry then swaps each part for its
 * spelling on disk, and join adds it to the path in which the next part is looked up. The first
 * part that is not found ends the lookups, and the parts after it are added as given.
 */
#include "platform/dos/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/dos/dos_errors.h"
#include "platform/os/process.h"

namespace platform {

static char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

static bool exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow a link, so a symbolic link whose target is missing still counts as
    // present.
    return ::lstat(path.c_str(), &st) == 0;
}

static std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// The entry of directory `dir` that matches `component`, exact spelling first.
static bool find_entry(const std::string& dir, const std::string& component, std::string& found) {
    if (exists(join(dir, component))) {
        found = component;
        return true;
    }
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    std::vector<std::string> matches;
    while (dirent* e = ::readdir(d))
        if (same_name_ignoring_case(e->d_name, component)) matches.emplace_back(e->d_name);
    ::closedir(d);
    if (matches.empty()) return false;
    // readdir gives no fixed order, so the smallest in byte order is taken: README before Readme.
    found = *std::min_element(matches.begin(), matches.end());
    return true;
}

host_name map_dos_name(std::string_view dos_name) {
    std::string name(dos_name);
    std::replace(name.begin(), name.end(), '\\', '/');

    std::string base;  // resolved so far: "" (current directory), "/..." or a drive's root
    std::size_t rest = 0;
    // C:\X and C:X give the same path, because the empty part before the slash is dropped below.
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        std::string var = "DRIVE_";
        var += fold(name[0]);
        base = get_env(var);
        if (base.empty()) return {dos_invalid_drive, {}};
        rest = 2;
    } else if (!name.empty() && name[0] == '/') {
        base = "/";
        rest = 1;
    }

    std::vector<std::string> parts;
    std::size_t pos = rest;
    while (pos <= name.size()) {
        std::size_t slash = name.find('/', pos);
        if (slash == std::string::npos) slash = name.size();
        if (slash > pos) parts.push_back(name.substr(pos, slash - pos));
        pos = slash + 1;
    }

    std::string path = base;
    bool resolving = true;
    for (const std::string& part : parts) {
        std::string found = part;
        // With DRIVE_C=/srv and only /srv/data present, C:\DATA\NEW.TXT becomes /srv/data/NEW.TXT.
        if (resolving && part != "." && part != "..") resolving = find_entry(path, part, found);
        path = join(path, found);
    }
    if (path.empty()) path = ".";
    return {0, path};
}

}  // namespace platform
