// Whether the locks of a file's file system reach every machine that shares it. Nodes on
// several machines keep their records and logs apart only by locks that the file server
// holds; a mount whose locks stay on the machine that took them (NFS with nolock or
// local_lock, FUSE such as sshfs, SMB with nobrl) grants one machine's lock on another
// as well, and lines and records of two machines overwrite each other without a sign.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// One mount of /proc/self/mountinfo.
struct mount_entry {
    std::string device;       // "major:minor", as stat gives the files on it
    std::string mount_point;  // its escapes (\040 for a blank) undone
    std::string fs_type;      // "nfs4", "fuse.sshfs" ...
    std::string source;       // "server:/export" ...
    std::string options;      // the mount's options, then the file system's, with a comma
};

// A line of mountinfo; none for a line of another form.
std::optional<mount_entry> parse_mountinfo_line(std::string_view line);

// The mount that a file of the device ("major:minor") at the path lies on: the entry of
// that device (the last one, which hides the others), else the entry whose mount point is
// the longest that the path begins with.
std::optional<mount_entry> mount_of(std::string_view mountinfo, std::string_view device,
                                    std::string_view path);

struct lock_reach {
    bool every_machine = true;  // false: the locks stay on this machine
    std::string mount_point;
    std::string what;  // the file system and the option that keeps its locks here
    std::string fix;   // what the sysop can do about it
};

lock_reach classify_mount(const mount_entry& mount);

// The lock reach of the file system that the Linux path (or, when it does not exist, the
// nearest directory above it that does) lies on, from the system's mountinfo and statfs.
lock_reach lock_reach_of(const std::string& path);

}  // namespace platform
