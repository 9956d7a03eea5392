// Bytes on their way to a terminal or a socket that may stop reading: written without
// blocking, the rest kept for later, and the time since the other side last took any, so
// that one who stays behind can be let go instead of holding the program up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct output_queue {
    std::string bytes;          // not yet taken
    std::int64_t taken_ms = 0;  // when the other side last took some, or the queue emptied
    bool socket = false;        // written with send(), which raises no SIGPIPE
};

enum class send_result : std::uint8_t { done, behind, failed };

// Adds the bytes and writes what the descriptor takes now.
send_result queue_send(output_queue& q, int fd, std::string_view more = {});
// Writes on, waiting as long as the other side keeps taking bytes; gives up (behind) once
// it has taken nothing for limit_ms.
send_result queue_drain(output_queue& q, int fd, std::int64_t limit_ms);
// How long the other side has taken nothing while bytes wait; 0 when none wait.
std::int64_t queue_stalled_ms(const output_queue& q);

}  // namespace platform
