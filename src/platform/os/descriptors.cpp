#include "platform/os/descriptors.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool descriptor_is_line(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return false;
    return S_ISSOCK(st.st_mode) || ::isatty(fd) == 1;
}

bool same_open_file(int a, int b) {
    struct stat sa {
    }, sb{};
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
    return !same_open_file(STDERR_FILENO, STDIN_FILENO) &&
           !same_open_file(STDERR_FILENO, STDOUT_FILENO);
}

void write_standard_error(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace platform
