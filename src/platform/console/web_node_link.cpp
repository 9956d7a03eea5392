/*
 * Opens a connection to a visit's Unix socket and hands it over only after two checks: the socket
 * file before connecting, the process behind it after. The caller owns the returned descriptor and
 * must close it; on failure none is left open.
 */
#include "platform/console/web_node_link.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console/console_trust.h"

namespace platform {

int connect_node(const std::string& path, std::string& error) {
    sockaddr_un a{};
    // The longest name that fits is one byte shorter than sun_path, and the zeroed structure
    // supplies the terminator.
    if (path.size() >= sizeof a.sun_path) {
        error = "the name " + path + " is too long";
        return -1;
    }
    const std::string file = socket_file_refusal(path);
    if (!file.empty()) {
        error = "the socket " + path + " " + file;
        return -1;
    }
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.data(), path.size());
    // Non-blocking: a visit that does not accept and has its backlog full would hold the
    // connect.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        // For a Unix socket that does not block, EAGAIN means a full backlog. The text is chosen
        // before close, which could change errno.
        error = fd >= 0 && errno == EAGAIN ? "the visit on " + path + " is busy"
                                           : "no visit answers on " + path;
        if (fd >= 0) ::close(fd);
        return -1;
    }
    const std::string peer = peer_refusal(fd);
    if (!peer.empty()) {
        ::close(fd);
        error = "the visit on " + path + " " + peer;
        return -1;
    }
    return fd;
}

}  // namespace platform
