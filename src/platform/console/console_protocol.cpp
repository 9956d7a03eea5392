#include "platform/console/console_protocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace platform {

void append_u16(std::string& out, int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

int u16_at(std::string_view payload, std::size_t pos) {
    if (pos + 2 > payload.size()) return 0;
    return static_cast<unsigned char>(payload[pos]) | static_cast<unsigned char>(payload[pos + 1])
                                                          << 8;
}

std::string pack_message(attach_message type, std::string_view payload) {
    payload = payload.substr(0, max_payload);
    std::string out(1, static_cast<char>(type));
    append_u16(out, static_cast<int>(payload.size()));
    out += payload;
    return out;
}

std::string pack_messages(attach_message type, std::string_view payload) {
    std::string out;
    do {
        out += pack_message(type, payload);
        payload.remove_prefix(std::min(payload.size(), max_payload));
    } while (!payload.empty());
    return out;
}

std::string status_payload(const visit_status& s) {
    std::string p;
    for (int n : {s.level, s.minutes_left, s.minutes_on, s.idle_seconds, s.rows}) append_u16(p, n);
    append_u16(p, static_cast<int>(s.caller.size()));  // a name, far below 64 KiB
    return p + s.caller + s.doing;
}

visit_status read_status(std::string_view payload) {
    visit_status s;
    s.level = u16_at(payload, 0);
    s.minutes_left = static_cast<std::int16_t>(u16_at(payload, 2));
    s.minutes_on = u16_at(payload, 4);
    s.idle_seconds = u16_at(payload, 6);
    s.rows = u16_at(payload, 8);
    const auto name_length = static_cast<std::size_t>(u16_at(payload, 10));
    if (payload.size() < 12) return s;
    const std::string_view rest = payload.substr(12);
    s.caller = rest.substr(0, name_length);
    if (name_length < rest.size()) s.doing = rest.substr(name_length);
    return s;
}

namespace {

// A message header with room for one descriptor.
struct descriptor_message {
    iovec iov{};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    descriptor_message(void* data, std::size_t size) {
        iov = {data, size};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
    }
};

}  // namespace

long send_with_descriptor(int socket, std::string_view bytes, int fd) {
    descriptor_message m(const_cast<char*>(bytes.data()), bytes.size());
    cmsghdr* c = CMSG_FIRSTHDR(&m.msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    return ::sendmsg(socket, &m.msg, MSG_NOSIGNAL | MSG_DONTWAIT);
}

long receive_with_descriptor(int socket, char* buf, std::size_t size, int& passed_fd) {
    descriptor_message m(buf, size);
    const long n = ::recvmsg(socket, &m.msg, MSG_CMSG_CLOEXEC);
    if (n < 0) return n;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m.msg); c; c = CMSG_NXTHDR(&m.msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        if (passed_fd >= 0) ::close(passed_fd);
        std::memcpy(&passed_fd, CMSG_DATA(c), sizeof(int));
    }
    return n;
}

unpack_result unpack_message(std::string& buf, attach_message& type, std::string& payload,
                             std::size_t limit) {
    if (buf.size() < header_size) return unpack_result::incomplete;
    const auto length = static_cast<std::size_t>(u16_at(std::string_view(buf).substr(1), 0));
    if (length > limit) return unpack_result::broken;
    if (buf.size() < header_size + length) return unpack_result::incomplete;
    type = static_cast<attach_message>(buf[0]);
    payload.assign(buf, header_size, length);
    buf.erase(0, header_size + length);
    return unpack_result::message;
}

}  // namespace platform
