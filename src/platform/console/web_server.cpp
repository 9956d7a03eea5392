#include "platform/console/web_server.h"

#include <civetweb.h>

#include <cstring>
#include <string_view>

#include "platform/console/console_server.h"
#include "platform/console/web_node_list.h"
#include "platform/console/web_page.h"
#include "platform/console/web_relay.h"
#include "platform/console/web_token.h"
#include "platform/os/descriptors.h"

namespace platform {

struct web_server {
    web_settings settings;
    mg_context* context = nullptr;
    int port = 0;
};

namespace {

// For the library's reports, which may come without a connection: taken out of them.
std::string reported_token;

const web_server& server_of(const mg_connection* conn) {
    return *static_cast<const web_server*>(mg_get_user_data(mg_get_context(conn)));
}

// The token a request carries: in its query, or in the page's cookie.
std::string token_of(const mg_connection* conn) {
    char buf[max_token_length + 1];
    const mg_request_info* ri = mg_get_request_info(conn);
    if (ri->query_string) {
        const int n = mg_get_var(ri->query_string, std::strlen(ri->query_string), "token", buf,
                                 sizeof buf);
        if (n >= 0) return {buf, static_cast<std::size_t>(n)};
    }
    const char* cookie = mg_get_header(conn, "Cookie");
    const int n = cookie ? mg_get_cookie(cookie, token_cookie.data(), buf, sizeof buf) : -1;
    return n >= 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// The answer written whole: the library's header calls write nothing for a request that
// asks for a WebSocket, and a refused one must still be told 401.
void answer(mg_connection* conn, int status, std::string_view type, std::string_view body,
            std::string_view cookie = {}) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " +
                       mg_get_response_code_text(conn, status) + "\r\n";
    auto add = [&](std::string_view name, std::string_view value) {
        if (!value.empty()) head.append(name).append(": ").append(value).append("\r\n");
    };
    add("Content-Type", type);
    add("Content-Length", std::to_string(body.size()));
    add("Cache-Control", "no-store");
    add("X-Content-Type-Options", "nosniff");
    add("Referrer-Policy", "no-referrer");
    // The terminal sets styles of its own; nothing else but this server's files.
    add("Content-Security-Policy",
        "default-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'; "
        "base-uri 'none'; form-action 'none'");
    if (status == 401) add("WWW-Authenticate", "Token realm=\"portico\"");
    add("Set-Cookie", cookie);
    add("Connection", "close");
    head += "\r\n";
    if (std::strcmp(mg_get_request_info(conn)->request_method, "HEAD") != 0) head += body;
    mg_write(conn, head.data(), head.size());
}

// Every request first: without the token, nothing.
int check_token(mg_connection* conn) {
    if (same_token(token_of(conn), server_of(conn).settings.token)) return 0;
    answer(conn, 401, "text/plain; charset=utf-8",
           "A token is needed: open the address that portico --web printed.\n");
    return 401;
}

int serve_file(mg_connection* conn, void*) {
    const mg_request_info* ri = mg_get_request_info(conn);
    const web_file* f = find_web_file(ri->local_uri ? ri->local_uri : "");
    const std::string_view method = ri->request_method;
    if (!f || (method != "GET" && method != "HEAD")) {
        answer(conn, 404, "text/plain; charset=utf-8", "Not found.\n");
        return 404;
    }
    std::string cookie;
    if (f->path == "/") {  // the page's scripts and WebSockets carry the token from here on
        cookie = std::string(token_cookie) + "=" + server_of(conn).settings.token +
                 "; Path=/; HttpOnly; SameSite=Strict";
        if (!server_of(conn).settings.certificate.empty()) cookie += "; Secure";
    }
    answer(conn, 200, f->type, f->body, cookie);
    return 200;
}

// A WebSocket only from this server's own page (or from no browser at all): another site
// open in the same browser must not reach the nodes with the page's cookie.
int same_origin(const mg_connection* conn, void*) {
    const char* origin = mg_get_header(conn, "Origin");
    if (!origin) return 0;
    const char* host = mg_get_header(conn, "Host");
    std::string_view o = origin;
    for (std::string_view scheme : {"http://", "https://"})
        if (o.starts_with(scheme)) return host && o.substr(scheme.size()) == host ? 0 : 1;
    return 1;
}

bool page_send(mg_connection* conn, int opcode, std::string_view message) {
    return mg_websocket_write(conn, opcode, message.data(), message.size()) > 0;
}

// The grid's WebSocket: the live nodes, told again when they change.
void list_ready(mg_connection* conn, void*) {
    mg_set_user_connection_data(
        conn, start_node_list(server_of(conn).settings.run_dir, [conn](std::string_view m) {
            return page_send(conn, MG_WEBSOCKET_OPCODE_TEXT, m);
        }));
}

void list_closed(const mg_connection* conn, void*) {
    if (auto* w = static_cast<node_list_watch*>(mg_get_user_connection_data(conn)))
        stop_node_list(w);
}

constexpr std::string_view node_prefix = "/node/";

int node_connect(const mg_connection* conn, void* data) {
    const char* uri = mg_get_request_info(conn)->local_uri;
    const std::string_view path = uri ? uri : "";
    if (!path.starts_with(node_prefix) || !valid_node_label(path.substr(node_prefix.size())))
        return 1;
    return same_origin(conn, data);
}

// A node's WebSocket: the node's screen, keys and keyboard through a relay of its own.
void node_ready(mg_connection* conn, void*) {
    const std::string_view label = std::string_view(mg_get_request_info(conn)->local_uri).substr(node_prefix.size());
    page_link page{
        [conn](std::string_view m) { return page_send(conn, MG_WEBSOCKET_OPCODE_BINARY, m); },
        [conn] { page_send(conn, MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE, {}); }};
    mg_set_user_connection_data(
        conn, start_relay(console_socket_name(server_of(conn).settings.run_dir, label),
                          std::move(page)));
}

int node_data(mg_connection* conn, int bits, char* data, std::size_t length, void*) {
    const int opcode = bits & 0x0F;
    if (opcode == MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE) return 0;
    auto* r = static_cast<node_relay*>(mg_get_user_connection_data(conn));
    if (r && opcode == MG_WEBSOCKET_OPCODE_TEXT) relay_from_page(*r, std::string_view(data, length));
    return 1;
}

int list_data(mg_connection*, int bits, char*, std::size_t, void*) {
    return (bits & 0x0F) == MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE ? 0 : 1;
}

void node_closed(const mg_connection* conn, void*) {
    if (auto* r = static_cast<node_relay*>(mg_get_user_connection_data(conn))) stop_relay(r);
}

// What the library reports goes to standard error, never with the token in it.
int report(const mg_connection*, const char* message) {
    std::string text = message;
    for (std::size_t at; !reported_token.empty() && (at = text.find(reported_token)) != std::string::npos;)
        text.replace(at, reported_token.size(), "(token)");
    write_standard_error("portico --web: " + text + "\n");
    return 1;
}

int no_access_log(const mg_connection*, const char*) { return 1; }

}  // namespace

web_server* start_web_server(const web_settings& settings, std::string& error) {
    const bool tls = !settings.certificate.empty();
    mg_init_library(MG_FEATURES_WEBSOCKET | (tls ? MG_FEATURES_TLS : 0));
    auto* server = new web_server{settings};
    reported_token = settings.token;
    const std::string ports =
        settings.address + ":" + std::to_string(settings.port) + (tls ? "s" : "");
    const std::string threads = std::to_string(web_threads);
    const std::string write_timeout = std::to_string(web_write_timeout_ms);
    const std::string ping = std::to_string(web_ping_ms);
    std::vector<const char*> options = {"listening_ports",
                                        ports.c_str(),
                                        "num_threads",
                                        threads.c_str(),
                                        "request_timeout_ms",
                                        write_timeout.c_str(),
                                        "websocket_timeout_ms",
                                        ping.c_str(),
                                        "enable_websocket_ping_pong",
                                        "yes"};
    if (tls) {
        options.insert(options.end(), {"ssl_certificate", settings.certificate.c_str(),
                                       "ssl_protocol_version", "4"});  // TLS 1.2 and later
    }
    options.push_back(nullptr);
    mg_callbacks callbacks{};
    callbacks.begin_request = check_token;
    callbacks.log_message = report;
    callbacks.log_access = no_access_log;
    mg_init_data init{&callbacks, server, options.data()};
    char text[256] = {};
    unsigned code = 0;
    mg_error_data failed{&code, text, sizeof text};
    server->context = mg_start2(&init, &failed);
    if (!server->context) {
        error = text[0] ? text : "cannot serve " + ports;
        delete server;
        mg_exit_library();
        return nullptr;
    }
    mg_server_port port{};
    server->port = mg_get_server_ports(server->context, 1, &port) == 1 ? port.port : settings.port;
    mg_set_request_handler(server->context, "/", serve_file, nullptr);
    mg_set_websocket_handler(server->context, "/list", same_origin, list_ready, list_data,
                             list_closed, nullptr);
    mg_set_websocket_handler(server->context, "/node", node_connect, node_ready, node_data,
                             node_closed, nullptr);
    return server;
}

int web_server_port(const web_server* server) { return server->port; }

void stop_web_server(web_server* server) {
    mg_stop(server->context);
    delete server;
    mg_exit_library();
}

}  // namespace platform
