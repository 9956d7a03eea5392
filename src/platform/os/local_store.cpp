/*
 * Keeps small private files for this machine. Both writers report success only when the write, the
 * fsync and the close have all worked. Opening and listing refuse a symbolic link as the last part
 * of the path, so a planted name does not lead elsewhere.
 */
#include "platform/os/local_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/os/descriptors.h"
#include "platform/os/process.h"

namespace platform {

std::string state_directory() {
    std::string state = get_env("XDG_STATE_HOME");
    if (!state.empty()) return state + "/portico";
    std::string home = get_env("HOME");
    if (!home.empty()) return home + "/.local/state/portico";
    return "/var/lib/portico";
}

std::string make_private_dir(const std::string& dir, bool parents) {
    // Starting at 1 skips the root slash: "/a/b/c" makes "/a", then "/a/b". Failures are ignored
    // here, because a parent that is really missing makes the mkdir below fail.
    for (std::size_t slash = dir.find('/', 1); parents && slash != std::string::npos;
         slash = dir.find('/', slash + 1))
        ::mkdir(dir.substr(0, slash).c_str(), 0755);
    // A directory that already exists goes on to the checks of type, owner and mode below.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return "cannot make " + dir;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dir + " is no directory";
    if (st.st_uid != ::geteuid()) return dir + " is not this user's";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return dir + " can be written by others";
    return {};
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        struct stat st {};
        std::string path = dir + "/" + e->d_name;
        // lstat() does not follow links, so links are left out along with directories.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool append_to_file(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
    // close() stands first so that the descriptor is released even after a failed write.
    return ::close(fd) == 0 && ok;
}

bool write_file_whole(const std::string& path, std::string_view bytes) {
    std::string temp = path + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
    // The rename comes last and replaces the old file in one step, so a failure before it leaves
    // the old contents untouched.
    ok = ::close(fd) == 0 && ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

std::optional<std::string> read_file_whole(const std::string& path, std::size_t limit) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char block[4096];
    while (true) {
        ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        // The error test comes first, so a negative n is never cast to a size.
        if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > limit) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(block, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

void remove_file(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace platform
