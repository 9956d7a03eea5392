/*
 * Answers three questions about a console socket (its directory, its file, the process at the far
 * end) with a reason text, where empty means no objection. All three end in trusted_user, which
 * compares with the effective user id, and the two path checks share looked_at. Nothing is
 * remembered between calls.
 */
#include "platform/console/console_trust.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// What lstat tells of path; false, with the reason, when nothing can be told (nothing at
// all there is no reason).
bool looked_at(const std::string& path, struct stat& st, std::string& why) {
    if (::lstat(path.c_str(), &st) == 0) return true;
    // ENOENT leaves why empty, so callers returning it raise no objection; any other error, such
    // as EACCES, becomes a refusal.
    if (errno != ENOENT) why = std::string("cannot be looked at (") + std::strerror(errno) + ")";
    return false;
}

std::string owner_refusal(uid_t uid) {
    return trusted_user(uid) ? std::string() : "belongs to user " + std::to_string(uid);
}

}  // namespace

bool trusted_user(unsigned uid) { return uid == ::geteuid() || uid == 0; }

std::string run_dir_refusal(const std::string& dir) {
    struct stat st {};
    std::string why;
    if (!looked_at(dir, st, why)) return why;
    if (S_ISLNK(st.st_mode)) return "is a link";
    if (!S_ISDIR(st.st_mode)) return "is no directory";
    why = owner_refusal(st.st_uid);
    // Mode 0770 is refused here, while 1777 passes because the sticky bit is set.
    if (why.empty() && (st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
        why = "can be written by others";
    return why;
}

std::string socket_file_refusal(const std::string& path) {
    struct stat st {};
    std::string why;
    if (!looked_at(path, st, why)) return why;
    if (!S_ISSOCK(st.st_mode)) return "is no socket";
    return owner_refusal(st.st_uid);
}

std::string peer_refusal(int fd) {
    ucred peer{};
    socklen_t len = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0)
        return std::string("cannot tell whose it is (") + std::strerror(errno) + ")";
    return trusted_user(peer.uid) ? std::string() : "is served by user " + std::to_string(peer.uid);
}

}  // namespace platform
