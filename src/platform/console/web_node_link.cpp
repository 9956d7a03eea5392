#include "platform/console/web_node_link.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

bool node_peer_trusted(int fd) {
    ucred peer{};
    socklen_t len = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && len == sizeof peer &&
           (peer.uid == ::geteuid() || peer.uid == 0);
}

int connect_node(const std::string& path, std::string& error) {
    sockaddr_un a{};
    if (path.size() >= sizeof a.sun_path) {
        error = "the name " + path + " is too long";
        return -1;
    }
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.data(), path.size());
    // Non-blocking: a visit that does not accept (its sysop's shell runs) and has its
    // backlog full would hold the connect.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        error = fd >= 0 && errno == EAGAIN ? "the visit on " + path + " is busy"
                                           : "no visit answers on " + path;
        if (fd >= 0) ::close(fd);
        return -1;
    }
    if (!node_peer_trusted(fd)) {
        ::close(fd);
        error = "the visit on " + path + " is not this user's";
        return -1;
    }
    return fd;
}

}  // namespace platform
