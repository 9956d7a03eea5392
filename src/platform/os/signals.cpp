/*
 * Ignores three signals process-wide; writing to a closed pipe then fails with EPIPE.
 */
#include "platform/os/signals.h"

#include <csignal>

namespace platform {

void ignore_break() {
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace platform
