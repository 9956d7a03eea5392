/*
 * Records which descriptors are open at the start and later judges whether a given number can be a
 * caller's line. Device and inode numbers serve as a file's identity throughout, both to notice a
 * number that has since been reused and to tell whether two descriptors share a file. The
 * recording must therefore run before the program opens anything of its own; until it has run,
 * every number is refused.
 */
#include "platform/os/descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "platform/os/checked_number.h"

namespace platform {

namespace {
// Beyond this number no handed-over descriptor is looked for: hosts hand over low ones.
constexpr rlim_t most_descriptors = 65536;
struct open_file {
    int fd;
    dev_t dev;
    ino_t ino;
};
std::vector<open_file> inherited;  // open at the start

// A failed query gives -1, which is neither SOCK_STREAM nor 0, so both checks on a handed-over
// socket then refuse it.
int socket_option(int fd, int option) {
    int value = 0;
    socklen_t len = sizeof value;
    return ::getsockopt(fd, SOL_SOCKET, option, &value, &len) == 0 ? value : -1;
}
}  // namespace

void note_inherited_descriptors() {
    inherited.clear();
    struct stat st {};
    // The kernel's list of what is open: a look at every number up to the limit would take
    // milliseconds before the caller sees a byte (the limit of a service may be 2^20).
    if (DIR* open_now = ::opendir("/proc/self/fd")) {
        // The directory being read has a descriptor too, which appears in its own list and must
        // not count as inherited.
        const int listing = ::dirfd(open_now);
        while (const dirent* entry = ::readdir(open_now)) {
            const std::optional<int> fd = parse_number<int>(entry->d_name);
            if (fd && *fd != listing && static_cast<rlim_t>(*fd) < most_descriptors &&
                ::fstat(*fd, &st) == 0)
                inherited.push_back({*fd, st.st_dev, st.st_ino});
        }
        ::closedir(open_now);
        return;
    }
    rlimit limit{};
    // Without the kernel's list the numbers are tried one by one: up to the soft limit, or up to
    // 1024 when that is unknown or unlimited, and at most up to most_descriptors.
    rlim_t highest = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        highest = limit.rlim_cur;
    highest = std::min(highest, most_descriptors);
    for (int fd = 0; static_cast<rlim_t>(fd) < highest; ++fd)
        if (::fcntl(fd, F_GETFD) != -1 && ::fstat(fd, &st) == 0)
            inherited.push_back({fd, st.st_dev, st.st_ino});
}

std::string handed_line_refusal(int fd) {
    const auto at = std::find_if(inherited.begin(), inherited.end(),
                                 [fd](const open_file& f) { return f.fd == fd; });
    if (at == inherited.end()) return "it was not open at the start";
    struct stat st {};
    if (::fstat(fd, &st) != 0) return "it is closed";
    // The number closed since and given to a file of the program's own.
    if (st.st_dev != at->dev || st.st_ino != at->ino) return "it was not open at the start";
    // A terminal is accepted before the socket checks, which it would fail.
    if (::isatty(fd) == 1) return {};
    if (!S_ISSOCK(st.st_mode)) return "it is neither a socket nor a terminal";
    if (socket_option(fd, SO_TYPE) != SOCK_STREAM) return "it is no stream socket";
    if (socket_option(fd, SO_ACCEPTCONN) != 0) return "it is a listening socket";
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    // Asked only for its success: a stream socket without a peer fails here, and the address
    // itself is not used.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0)
        return "it is not connected";
    return {};
}

bool same_open_file(int a, int b) {
    struct stat sa {
    }, sb{};
    // A negative or closed descriptor makes the answer false, so two closed ones do not count as
    // the same file.
    return a >= 0 && b >= 0 && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool open_on_path(int fd, const std::string& path) {
    struct stat sf {
    }, sp{};
    return fd >= 0 && ::fstat(fd, &sf) == 0 && ::stat(path.c_str(), &sp) == 0 &&
           sf.st_dev == sp.st_dev && sf.st_ino == sp.st_ino;
}

bool standard_error_apart() {
    struct stat err {};
    if (::fstat(STDERR_FILENO, &err) != 0) return false;
    // A closed standard input or output does not match, so it does not keep standard error from
    // counting as apart.
    return !same_open_file(STDERR_FILENO, STDIN_FILENO) &&
           !same_open_file(STDERR_FILENO, STDOUT_FILENO);
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing ends the loop as an error does, since trying again might go
        // on forever. On a non-blocking descriptor a full buffer ends it too.
        if (n <= 0) return false;
        // A short write is no failure: with 10 bytes given and 4 taken, the next pass offers the
        // remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void write_standard_error(std::string_view text) { write_all(STDERR_FILENO, text); }

}  // namespace platform
