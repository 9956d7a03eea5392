#include "platform/telnet_codec.h"

#include <libtelnet.h>

namespace platform {

namespace {

telnet_t* session = nullptr;
telnet_sink data_sink = nullptr;
telnet_sink wire_sink = nullptr;

// What we agree to when the peer asks: we echo and suppress go-ahead; binary both ways;
// everything else is refused by libtelnet.
constexpr telnet_telopt_t options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

void on_event(telnet_t*, telnet_event_t* ev, void*) {
    switch (ev->type) {
        case TELNET_EV_DATA: data_sink(ev->data.buffer, ev->data.size); break;
        case TELNET_EV_SEND: wire_sink(ev->data.buffer, ev->data.size); break;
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
    if (!session || !offer) return;
    telnet_negotiate(session, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(session, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(session, TELNET_DO, TELNET_TELOPT_SGA);
    telnet_negotiate(session, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(session, TELNET_DO, TELNET_TELOPT_BINARY);
}

void telnet_stop() {
    if (session) telnet_free(session);
    session = nullptr;
    telnet_active = false;
}

void telnet_decode(const char* bytes, std::size_t n) {
    if (session) telnet_recv(session, bytes, n);
}

void telnet_encode(const char* bytes, std::size_t n) {
    if (session) telnet_send(session, bytes, n);
}

}  // namespace platform
