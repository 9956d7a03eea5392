#include "platform/line/telnet_codec.h"

#include <libtelnet.h>

#include <cstdint>

namespace platform {

namespace {

telnet_t* session = nullptr;
telnet_sink data_sink = nullptr;
telnet_sink wire_sink = nullptr;

// What we agree to when the peer asks: we echo and suppress go-ahead; binary both ways; the
// peer tells its window's size; everything else is refused by libtelnet.
constexpr telnet_telopt_t options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

// NAWS: two bytes of width, two of height, high byte first.
void window_told(const telnet_event_t* ev) {
    if (ev->sub.telopt != TELNET_TELOPT_NAWS || ev->sub.size != 4) return;
    const auto* b = reinterpret_cast<const unsigned char*>(ev->sub.buffer);
    caller_window = {b[0] << 8 | b[1], b[2] << 8 | b[3]};
}

// libtelnet answers negotiations but says nothing when the peer refuses what we offered,
// so the peer's DO ECHO and DONT ECHO are picked out of its bytes as they pass.
enum class scan_place : std::uint8_t {
    data,
    command,
    option,
    subnegotiation,
    subnegotiation_command
};
scan_place place = scan_place::data;
unsigned char verb = 0;  // the negotiation verb whose option comes next

void watch_echo(const char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        switch (place) {
            case scan_place::data:
                if (b == TELNET_IAC) place = scan_place::command;
                break;
            case scan_place::command:
                verb = b;
                place = b >= TELNET_WILL && b <= TELNET_DONT ? scan_place::option
                        : b == TELNET_SB                     ? scan_place::subnegotiation
                                         : scan_place::data;  // a command, or IAC IAC
                break;
            case scan_place::option:
                if (b == TELNET_TELOPT_ECHO && (verb == TELNET_DO || verb == TELNET_DONT))
                    telnet_peer_echoes = verb == TELNET_DONT;
                place = scan_place::data;
                break;
            case scan_place::subnegotiation:
                if (b == TELNET_IAC) place = scan_place::subnegotiation_command;
                break;
            case scan_place::subnegotiation_command:
                place = b == TELNET_SE ? scan_place::data : scan_place::subnegotiation;
                break;
        }
    }
}

void on_event(telnet_t*, telnet_event_t* ev, void*) {
    switch (ev->type) {
        case TELNET_EV_DATA: data_sink(ev->data.buffer, ev->data.size); break;
        case TELNET_EV_SEND: wire_sink(ev->data.buffer, ev->data.size); break;
        case TELNET_EV_SUBNEGOTIATION: window_told(ev); break;
        default: break;  // commands, negotiations and broken sequences: nothing for the caller
    }
}

}  // namespace

void telnet_start(bool offer, telnet_sink data, telnet_sink wire) {
    telnet_stop();
    data_sink = data;
    wire_sink = wire;
    session = telnet_init(options, on_event, 0, nullptr);
    telnet_active = session != nullptr;
    telnet_peer_echoes = false;
    place = scan_place::data;
    if (!session || !offer) return;
    telnet_negotiate(session, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(session, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(session, TELNET_DO, TELNET_TELOPT_SGA);
    telnet_negotiate(session, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(session, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(session, TELNET_DO, TELNET_TELOPT_NAWS);
}

void telnet_stop() {
    if (session) telnet_free(session);
    session = nullptr;
    telnet_active = false;
    telnet_peer_echoes = false;
    caller_window = {};
}

void telnet_decode(const char* bytes, std::size_t n) {
    if (!session) return;
    watch_echo(bytes, n);
    telnet_recv(session, bytes, n);
}

void telnet_encode(const char* bytes, std::size_t n) {
    if (session) telnet_send(session, bytes, n);
}

}  // namespace platform
