#include "platform/console.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

void console_write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a console that is gone takes nothing more
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace platform
