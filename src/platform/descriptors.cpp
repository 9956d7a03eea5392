#include "platform/descriptors.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

bool same_file(const struct stat& a, int fd) {
    struct stat b {};
    return ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool descriptor_is_line(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return false;
    return S_ISSOCK(st.st_mode) || ::isatty(fd) == 1;
}

bool standard_error_apart() {
    struct stat err {};
    if (::fstat(STDERR_FILENO, &err) != 0) return false;
    return !same_file(err, STDIN_FILENO) && !same_file(err, STDOUT_FILENO);
}

void write_standard_error(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        // An error other than an interruption drops the rest of the text.
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace platform
