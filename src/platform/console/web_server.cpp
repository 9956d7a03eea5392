#include "platform/console/web_server.h"

#include <libwebsockets.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "platform/console/console_server.h"
#include "platform/console/web_node_list.h"
#include "platform/console/web_page.h"
#include "platform/console/web_relay.h"
#include "platform/console/web_token.h"
#include "platform/os/descriptors.h"

namespace platform {

namespace {

constexpr std::string_view node_prefix = "/node/";
constexpr std::size_t max_page_message = 4096;  // keys and commands from a page

// An open WebSocket of a page: the grid's list of nodes, or a node. Its relay (or list)
// thread hands one message at a time to the server's thread, which writes it when the
// page can take it; a page that takes nothing for the write time-out is dropped.
struct page {
    lws* wsi = nullptr;
    node_relay* relay = nullptr;
    node_list_watch* list = nullptr;
    std::string received;  // a message from the page, while its fragments come

    std::mutex lock;  // what follows, between the server's thread and the page's thread
    std::condition_variable taken;
    std::string message;   // LWS_PRE bytes of room, then the message
    bool waiting = false;  // a message is waiting to be written
    lws_write_protocol kind = LWS_WRITE_BINARY;
    bool close_asked = false;
    bool drop = false;  // it took nothing for too long
    bool gone = false;  // closed: nothing more is written
};

}  // namespace

struct web_server {
    web_settings settings;
    lws_context* context = nullptr;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread service;
    std::set<page*> pages;  // touched by the server's thread only
};

namespace {

// For the library's reports: taken out of them.
std::string reported_token;

web_server& server_of(lws* wsi) {
    return *static_cast<web_server*>(lws_context_user(lws_get_context(wsi)));
}

std::string header(lws* wsi, lws_token_indexes h) {
    const int n = lws_hdr_total_length(wsi, h);
    if (n <= 0 || n > 8192) return {};
    std::string value(static_cast<std::size_t>(n) + 1, '\0');
    if (lws_hdr_copy(wsi, value.data(), n + 1, h) < 0) return {};
    value.resize(static_cast<std::size_t>(n));
    return value;
}

// The token a request carries: in its query, or in the page's cookie.
std::string token_of(lws* wsi) {
    char buf[max_token_length + 8];
    if (const char* v = lws_get_urlarg_by_name(wsi, "token=", buf, sizeof buf)) return v;
    std::size_t max = sizeof buf;
    if (lws_http_cookie_get(wsi, std::string(token_cookie).c_str(), buf, &max) == 0)
        return {buf, max};
    return {};
}

bool authorized(lws* wsi) { return same_token(token_of(wsi), server_of(wsi).settings.token); }

bool add(lws* wsi, const char* name, std::string_view value, unsigned char** p,
         unsigned char* end) {
    return lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>(name),
                                       reinterpret_cast<const unsigned char*>(value.data()),
                                       static_cast<int>(value.size()), p, end) == 0;
}

// The whole answer in one write; false when it could not be made.
bool answer(lws* wsi, unsigned status, const char* type, std::string_view body,
            std::string_view cookie = {}) {
    std::string buf(LWS_PRE + 2048 + body.size(), '\0');
    auto* start = reinterpret_cast<unsigned char*>(buf.data()) + LWS_PRE;
    unsigned char* p = start;
    unsigned char* end = start + 2048;
    bool ok =
        lws_add_http_common_headers(wsi, status, type, body.size(), &p, end) == 0 &&
        add(wsi, "cache-control:", "no-store", &p, end) &&
        add(wsi, "x-content-type-options:", "nosniff", &p, end) &&
        add(wsi, "referrer-policy:", "no-referrer", &p, end) &&
        // The terminal sets styles of its own; nothing else but this server's files.
        add(wsi, "content-security-policy:",
            "default-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors "
            "'none'; base-uri 'none'; form-action 'none'",
            &p, end) &&
        (status != 401 || add(wsi, "www-authenticate:", "Token realm=\"portico\"", &p, end)) &&
        (cookie.empty() || add(wsi, "set-cookie:", cookie, &p, end)) &&
        lws_finalize_http_header(wsi, &p, end) == 0;
    if (!ok) return false;
    std::memcpy(p, body.data(), body.size());
    p += body.size();
    return lws_write(wsi, start, static_cast<std::size_t>(p - start), LWS_WRITE_HTTP_FINAL) >= 0;
}

bool refuse(lws* wsi) {
    return answer(wsi, 401, "text/plain; charset=utf-8",
                  "A token is needed: open the address that portico --web printed.\n");
}

// A plain request: the page's files, with the token, to be read only.
int serve_file(lws* wsi, std::string_view path) {
    const web_file* f = authorized(wsi) ? find_web_file(path) : nullptr;
    bool ok;
    if (!authorized(wsi)) {
        ok = refuse(wsi);
    } else if (lws_hdr_total_length(wsi, WSI_TOKEN_GET_URI) <= 0) {
        ok = answer(wsi, 405, "text/plain; charset=utf-8", "Only GET.\n");
    } else if (!f) {
        ok = answer(wsi, 404, "text/plain; charset=utf-8", "Not found.\n");
    } else {
        std::string cookie;
        if (f->path == "/") {  // the page's scripts and WebSockets carry the token from here on
            cookie = std::string(token_cookie) + "=" + server_of(wsi).settings.token +
                     "; Path=/; HttpOnly; SameSite=Strict";
            if (!server_of(wsi).settings.certificate.empty()) cookie += "; Secure";
        }
        ok = answer(wsi, 200, std::string(f->type).c_str(), f->body, cookie);
    }
    return !ok || lws_http_transaction_completed(wsi) ? -1 : 0;
}

// A WebSocket only from this server's own page (or from no browser at all): another site
// open in the same browser must not reach the nodes with the page's cookie.
bool same_origin(lws* wsi) {
    const std::string origin = header(wsi, WSI_TOKEN_ORIGIN);
    if (origin.empty()) return true;
    const std::string host = header(wsi, WSI_TOKEN_HOST);
    for (std::string_view scheme : {"http://", "https://"})
        if (std::string_view(origin).starts_with(scheme))
            return !host.empty() && std::string_view(origin).substr(scheme.size()) == host;
    return false;
}

bool websocket_path(std::string_view path) {
    return path == "/list" ||
           (path.starts_with(node_prefix) && valid_node_label(path.substr(node_prefix.size())));
}

// Before a WebSocket is granted: the token, a path that names one, this server's page.
int confirm_upgrade(lws* wsi) {
    const std::string path = header(wsi, WSI_TOKEN_GET_URI);
    if (!authorized(wsi)) return refuse(wsi) ? 1 : -1;
    if (!websocket_path(path))
        return answer(wsi, 404, "text/plain; charset=utf-8", "Not found.\n") ? 1 : -1;
    if (!same_origin(wsi)) return -1;
    return 0;
}

// From the page's thread: one message at a time, waiting while the page has not taken the
// last one; false once the page has gone or took nothing for the write time-out.
bool page_send(web_server& server, page& p, lws_write_protocol kind, std::string_view message) {
    std::unique_lock<std::mutex> hold(p.lock);
    const bool room = p.taken.wait_for(hold, std::chrono::milliseconds(web_write_timeout_ms),
                                       [&] { return !p.waiting || p.gone; });
    if (p.gone) return false;
    if (!room) {
        p.drop = true;
    } else {
        p.message.assign(LWS_PRE, '\0');
        p.message += message;
        p.kind = kind;
        p.waiting = true;
    }
    // Under the lock: once the page is gone (the server closing it), nobody wakes the
    // server's thread any more, also not while the server is being taken down.
    lws_cancel_service(server.context);
    return room;
}

void page_close(web_server& server, page& p) {
    std::lock_guard<std::mutex> hold(p.lock);
    p.close_asked = true;
    if (!p.gone) lws_cancel_service(server.context);
}

void open_page(lws* wsi, page*& slot) {
    web_server& server = server_of(wsi);
    const std::string path = header(wsi, WSI_TOKEN_GET_URI);
    auto* p = new page;
    p->wsi = wsi;
    slot = p;
    server.pages.insert(p);
    if (path == "/list") {
        p->list = start_node_list(server.settings.run_dir, [&server, p](std::string_view m) {
            return page_send(server, *p, LWS_WRITE_TEXT, m);
        });
    } else {
        const std::string label = path.substr(node_prefix.size());
        p->relay = start_relay(console_socket_name(server.settings.run_dir, label),
                               {[&server, p](std::string_view m) {
                                    return page_send(server, *p, LWS_WRITE_BINARY, m);
                                },
                                [&server, p] { page_close(server, *p); }});
    }
}

void close_page(lws* wsi, page*& slot) {
    page* p = slot;
    if (!p) return;
    slot = nullptr;
    {
        std::lock_guard<std::mutex> hold(p->lock);
        p->gone = true;
    }
    p->taken.notify_all();
    if (p->relay) stop_relay(p->relay);
    if (p->list) stop_node_list(p->list);
    server_of(wsi).pages.erase(p);
    delete p;
}

// The page can take more: the waiting message; the close asked for once all that was
// written has gone out (the library says the page can take more only then).
int write_page(lws* wsi, page& p) {
    std::unique_lock<std::mutex> hold(p.lock);
    if (p.waiting) {
        std::string m = std::move(p.message);
        const lws_write_protocol kind = p.kind;
        const bool closing = p.close_asked;
        p.waiting = false;
        hold.unlock();
        p.taken.notify_all();
        auto* bytes = reinterpret_cast<unsigned char*>(m.data()) + LWS_PRE;
        if (lws_write(wsi, bytes, m.size() - LWS_PRE, kind) < 0) return -1;
        if (closing) lws_callback_on_writable(wsi);
        return 0;
    }
    if (!p.close_asked) return 0;
    lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
    return -1;
}

// In the server's thread, after a page's thread asked: whom to write to, whom to drop.
void tend_pages(web_server& server) {
    for (page* p : server.pages) {
        std::lock_guard<std::mutex> hold(p->lock);
        if (p->drop)
            lws_set_timeout(p->wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
        else if (p->waiting || p->close_asked)
            lws_callback_on_writable(p->wsi);
    }
}

void take_from_page(page& p, const void* in, std::size_t len, bool final) {
    if (p.received.size() + len <= max_page_message)
        p.received.append(static_cast<const char*>(in), len);
    if (!final) return;
    if (p.relay) relay_from_page(*p.relay, p.received);
    p.received.clear();
}

int serve(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len) {
    page* none = nullptr;
    page*& slot = user ? *static_cast<page**>(user) : none;
    switch (reason) {
        case LWS_CALLBACK_HTTP: return serve_file(wsi, static_cast<const char*>(in));
        case LWS_CALLBACK_HTTP_CONFIRM_UPGRADE: return confirm_upgrade(wsi);
        case LWS_CALLBACK_ESTABLISHED: open_page(wsi, slot); return 0;
        case LWS_CALLBACK_RECEIVE:
            if (slot) take_from_page(*slot, in, len, lws_is_final_fragment(wsi));
            return 0;
        case LWS_CALLBACK_SERVER_WRITEABLE: return slot ? write_page(wsi, *slot) : 0;
        case LWS_CALLBACK_CLOSED: close_page(wsi, slot); return 0;
        case LWS_CALLBACK_EVENT_WAIT_CANCELLED: tend_pages(server_of(wsi)); return 0;
        default: return lws_callback_http_dummy(wsi, reason, user, in, len);
    }
}

const lws_protocols protocols[] = {
    {"portico", serve, sizeof(page*), max_page_message, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// Quiet WebSockets are pinged, and let go when they stop answering.
const lws_retry_bo_t idle_policy = {nullptr, 0, 0, web_ping_ms / 1000, 2 * web_ping_ms / 1000, 0};

// What the library reports goes to standard error, never with the token in it.
void report(int, const char* line) {
    std::string text = line;
    for (std::size_t at;
         !reported_token.empty() && (at = text.find(reported_token)) != std::string::npos;)
        text.replace(at, reported_token.size(), "(token)");
    while (!text.empty() && text.back() == '\n') text.pop_back();
    write_standard_error("portico --web: " + text + "\n");
}

}  // namespace

web_server* start_web_server(const web_settings& settings, std::string& error) {
    auto* server = new web_server;
    server->settings = settings;
    reported_token = settings.token;
    lws_set_log_level(LLL_ERR | LLL_WARN, report);
    lws_context_creation_info info{};
    info.port = settings.port;
    info.iface = server->settings.address.c_str();
    info.protocols = protocols;
    info.user = server;
    info.gid = -1;
    info.uid = -1;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6 | LWS_SERVER_OPTION_VALIDATE_UTF8;
    info.timeout_secs = web_write_timeout_ms / 1000;
    info.retry_and_idle_policy = &idle_policy;
    info.max_http_header_data = 4096;
    info.server_string = "portico";
    info.alpn = "http/1.1";
    info.ssl_options_set = SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1;
    if (!settings.certificate.empty()) {
        info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
        info.ssl_cert_filepath = server->settings.certificate.c_str();
        info.ssl_private_key_filepath = server->settings.certificate.c_str();
    }
    server->context = lws_create_context(&info);
    if (!server->context) {
        error = "cannot serve " + settings.address + ":" + std::to_string(settings.port);
        delete server;
        return nullptr;
    }
    lws_vhost* vhost = lws_get_vhost_by_name(server->context, "default");
    server->port = vhost ? lws_get_vhost_listen_port(vhost) : settings.port;
    server->service = std::thread([server] {
        while (!server->stopping) lws_service(server->context, 0);
    });
    return server;
}

int web_server_port(const web_server* server) { return server->port; }

void stop_web_server(web_server* server) {
    server->stopping = true;
    lws_cancel_service(server->context);
    server->service.join();
    lws_context_destroy(server->context);
    delete server;
}

}  // namespace platform
