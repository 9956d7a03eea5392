#include "platform/dos/lock_reach.h"

#include "platform/os/local_store.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

constexpr long nfs_magic = 0x6969;
constexpr long fuse_magic = 0x65735546;

// The mounts whose locks stay on the machine that took them: by file system type (a
// trailing '*' takes every subtype) and, where only an option does it, that option.
struct local_lock_rule {
    std::string_view fs_type;
    std::string_view option;  // empty: every mount of the type
    std::string_view fix;
};
constexpr std::string_view nfs_fix =
    "mount it with NFSv4 (vers=4.2), or run rpc.statd and mount it without nolock";
constexpr std::string_view fuse_fix = "share the board over NFS, whose server holds the locks";
constexpr std::string_view smb_fix = "mount it without nobrl";
constexpr std::array<local_lock_rule, 11> local_lock_rules = {{
    {"nfs", "nolock", nfs_fix},
    {"nfs", "local_lock=all", nfs_fix},
    {"nfs", "local_lock=posix", nfs_fix},
    {"nfs4", "nolock", nfs_fix},
    {"nfs4", "local_lock=all", nfs_fix},
    {"nfs4", "local_lock=posix", nfs_fix},
    {"cifs", "nobrl", smb_fix},
    {"smb3", "nobrl", smb_fix},
    // A FUSE file system of a local disk is one machine's anyway.
    {"fuseblk", "", ""},
    {"fuse", "", fuse_fix},
    {"fuse.*", "", fuse_fix},
}};

// mountinfo writes a blank, a tab, a line feed and a backslash as three octal digits.
std::string unescape(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() &&
            field.substr(i + 1, 3).find_first_not_of("01234567") == std::string_view::npos) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool has_option(std::string_view options, std::string_view option) {
    while (!options.empty()) {
        std::size_t comma = options.find(',');
        if (options.substr(0, comma) == option) return true;
        if (comma == std::string_view::npos) break;
        options.remove_prefix(comma + 1);
    }
    return false;
}

bool type_matches(std::string_view rule, std::string_view type) {
    if (rule.ends_with('*')) return type.starts_with(rule.substr(0, rule.size() - 1));
    return rule == type;
}

bool within(std::string_view path, std::string_view mount_point) {
    if (mount_point == "/") return path.starts_with('/');
    return path.starts_with(mount_point) &&
           (path.size() == mount_point.size() || path[mount_point.size()] == '/');
}

// The path, or the nearest directory above it that exists.
std::string existing_part(std::string path) {
    struct stat st {};
    while (::stat(path.c_str(), &st) != 0) {
        std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) return ".";
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return path;
}

// The process's table of mounts, read once for all the board's files that are looked up in
// it. A table past its bound is read as none: the file system's kind decides.
const std::string& mount_table() {
    static const std::string table =
        read_file_whole("/proc/self/mountinfo", 4 << 20).value_or(std::string());
    return table;
}

}  // namespace

std::optional<mount_entry> parse_mountinfo_line(std::string_view line) {
    std::vector<std::string> fields;
    for (std::size_t at = line.find_first_not_of(" \t"); at != std::string_view::npos;) {
        const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
        fields.emplace_back(line.substr(at, end - at));
        at = line.find_first_not_of(" \t", end);
    }
    // id, parent, device, root, mount point, options, optional fields..., "-", type,
    // source, the file system's options.
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 2 >= fields.size()) return std::nullopt;
    mount_entry m;
    m.device = fields[2];
    m.mount_point = unescape(fields[4]);
    m.fs_type = fields[dash + 1];
    m.source = unescape(fields[dash + 2]);
    m.options = fields[5];
    if (dash + 3 < fields.size()) m.options += "," + fields[dash + 3];
    return m;
}

std::optional<mount_entry> mount_of(std::string_view mountinfo, std::string_view device,
                                    std::string_view path) {
    std::optional<mount_entry> by_device, by_path;
    for (std::size_t at = 0; at < mountinfo.size();) {
        const std::size_t end = std::min(mountinfo.find('\n', at), mountinfo.size());
        std::optional<mount_entry> m = parse_mountinfo_line(mountinfo.substr(at, end - at));
        at = end + 1;
        if (!m) continue;
        if (m->device == device) by_device = m;
        if (within(path, m->mount_point) &&
            (!by_path || m->mount_point.size() >= by_path->mount_point.size()))
            by_path = m;
    }
    return by_device ? by_device : by_path;
}

lock_reach classify_mount(const mount_entry& mount) {
    lock_reach reach;
    reach.mount_point = mount.mount_point;
    for (const local_lock_rule& rule : local_lock_rules) {
        if (!type_matches(rule.fs_type, mount.fs_type)) continue;
        if (!rule.option.empty() && !has_option(mount.options, rule.option)) continue;
        if (rule.fix.empty()) return reach;
        reach.every_machine = false;
        reach.what = mount.fs_type;
        if (!rule.option.empty()) reach.what += ", " + std::string(rule.option);
        reach.fix = rule.fix;
        return reach;
    }
    return reach;
}

lock_reach lock_reach_of(const std::string& path) {
    const std::string existing = existing_part(path);
    struct stat st {};
    struct statfs fs {};
    if (::stat(existing.c_str(), &st) != 0) return {};
    const std::string device =
        std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    char* real = ::realpath(existing.c_str(), nullptr);
    const std::string resolved = real ? real : existing;
    std::free(real);
    if (std::optional<mount_entry> m = mount_of(mount_table(), device, resolved))
        return classify_mount(*m);
    // Without mountinfo only the file system's kind tells: an NFS mount's options are not
    // known, so it is not taken to lock for every machine.
    lock_reach reach;
    if (::statfs(existing.c_str(), &fs) == 0 &&
        (fs.f_type == nfs_magic || fs.f_type == fuse_magic)) {
        reach.every_machine = false;
        reach.mount_point = existing;
        reach.what = fs.f_type == nfs_magic ? "nfs, its options unknown" : "fuse";
        reach.fix = fs.f_type == nfs_magic ? nfs_fix : fuse_fix;
    }
    return reach;
}

}  // namespace platform
