// The web console's server (libwebsockets): the page at /, a WebSocket of the live nodes at
// /list and one per node at /node/<label>. Every request, WebSocket or not, needs the
// token (in the query as token=..., or the cookie the page's answer sets): without it the
// answer is 401. Nothing is logged of a request, and the token is taken out of whatever the
// library reports. One thread serves every connection and sleeps while none has anything
// to do; with no page open, the server holds no node's socket.
#pragma once

#include <string>
#include <string_view>

namespace platform {

constexpr int web_write_timeout_ms = 10000;  // a page that takes nothing this long is dropped
constexpr int web_ping_ms = 30000;           // a quiet WebSocket is pinged after this long
constexpr std::string_view token_cookie = "portico_token";

struct web_settings {
    std::string address = "127.0.0.1";  // IPv4
    int port = 8023;                    // 0: any free port
    std::string certificate;            // PEM with the key: HTTPS; empty: HTTP
    std::string token;
    std::string run_dir;  // where the nodes' sockets are
};

struct web_server;

// Serving from now on; nullptr with why in error when it cannot.
web_server* start_web_server(const web_settings& settings, std::string& error);
// The port it listens on (the one it was given, or the one taken for 0).
int web_server_port(const web_server* server);
// Stops serving: every page is closed and every node's socket let go.
void stop_web_server(web_server* server);

}  // namespace platform
