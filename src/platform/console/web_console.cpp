/*
 * Turns the words after --web into settings and runs the server until a signal ends it.
 * web_console goes through parsing, the token, the run directory, the signal mask, the server's
 * start and the printed address in that order. A failure in parsing, the token, the directory
 * check or the start ends the process with status 1, before any address is printed. Once the
 * server runs, this thread only sleeps until it has to stop it.
 */
#include "platform/console/web_console.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>

#include "platform/console/console_server.h"
#include "platform/console/console_trust.h"
#include "platform/console/web_token.h"
#include "platform/os/checked_number.h"
#include "platform/os/process.h"

namespace platform {

namespace {

constexpr std::string_view usage =
    "Usage: portico --web [ADDR:]PORT [--web-cert FILE | --web-insecure]\n";

// inet_pton needs a terminated string, which a view need not be, hence the copy. It takes only
// four dotted numbers, so a name such as localhost is refused.
bool ipv4(std::string_view text, in_addr& a) {
    return ::inet_pton(AF_INET, std::string(text).c_str(), &a) == 1;
}

int fail(std::string_view why) {
    std::fprintf(stderr, "portico --web: %.*s\n", static_cast<int>(why.size()), why.data());
    return 1;
}

}  // namespace

bool loopback_address(std::string_view text) {
    in_addr a{};
    return ipv4(text, a) && (ntohl(a.s_addr) >> 24) == 127;
}

web_arguments read_web_arguments(const std::vector<std::string>& args) {
    web_arguments w;
    bool insecure = false, listen_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--web-cert" && i + 1 < args.size()) {
            w.settings.certificate = args[++i];
        } else if (a == "--web-cert") {
            w.error = "--web-cert needs a file";
        } else if (a == "--web-insecure") {
            insecure = true;
        } else if (!listen_given && !a.starts_with("-")) {
            listen_given = true;
            const std::size_t colon = a.rfind(':');
            if (colon != std::string::npos) w.settings.address = a.substr(0, colon);
            const std::optional<int> port =
                parse_number<int>(colon == std::string::npos ? a : a.substr(colon + 1));
            in_addr unused{};
            // Port 0 passes: the system then picks a free port, so web_console prints the port the
            // server reports, not the one given here.
            if (!port || *port < 0 || *port > 65535) {
                w.error = "no such port: " + a;
            } else if (!ipv4(w.settings.address, unused)) {
                w.error = "not an IPv4 address: " + w.settings.address;
            }
            w.settings.port = port.value_or(0);
        } else {
            w.error = "what is " + a + "?";
        }
        if (!w.error.empty()) return w;
    }
    if (!listen_given) w.error = "the port is missing";
    // Judged after the loop, since the options may stand before or after the address.
    if (!w.settings.certificate.empty() && insecure)
        w.error = "--web-cert and --web-insecure: one or the other";
    else if (w.error.empty() && !loopback_address(w.settings.address) &&
             w.settings.certificate.empty() && !insecure)
        w.error = w.settings.address +
                  " is not a loopback address: name a TLS certificate (--web-cert FILE), or say "
                  "--web-insecure when a TLS proxy is in front";
    return w;
}

std::string web_address(const web_settings& settings, int port, bool with_token) {
    std::string url = (settings.certificate.empty() ? "http://" : "https://") + settings.address +
                      ":" + std::to_string(port) + "/";
    return with_token ? url + "?token=" + settings.token : url;
}

int web_console(const std::vector<std::string>& args) {
    web_arguments w = read_web_arguments(args);
    if (!w.error.empty()) {
        fail(w.error);
        std::fputs(usage.data(), stderr);
        return 1;
    }
    const std::string token_path = get_env("PORTICO_WEB_TOKEN_FILE");
    if (!token_path.empty()) {
        token_file t = read_token_file(token_path);
        if (t.token.empty()) return fail(t.error);
        w.settings.token = t.token;
    } else {
        w.settings.token = make_token();
        if (w.settings.token.empty()) return fail("the kernel gives no random bytes for a token");
    }
    w.settings.run_dir = console_run_dir();
    ::mkdir(w.settings.run_dir.c_str(), 0700);  // watched for nodes before the first one makes it
    // mkdir's result is not looked at, because the directory usually exists already; what stands
    // at that path is judged here, before the server starts.
    const std::string refusal = run_dir_refusal(w.settings.run_dir);
    if (!refusal.empty())
        return fail("refused: the run directory " + w.settings.run_dir + " " + refusal);

    // The server's threads are born with the end signals blocked: this thread waits for them.
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, sig);
    ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    // A write to a connection the other side has closed then fails with EPIPE instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    std::string error;
    web_server* server = start_web_server(w.settings, error);
    if (!server) return fail(error);
    // The token goes into the printed address only when it was made here; one read from a file is
    // pointed to by the file's name.
    const std::string url = web_address(w.settings, web_server_port(server), token_path.empty());
    if (token_path.empty())
        std::printf("Portico's nodes: %s\n", url.c_str());
    else
        std::printf("Portico's nodes: %s (with the token of %s)\n", url.c_str(),
                    token_path.c_str());
    // Standard output is fully buffered when it is not a terminal, and the address would stay in
    // the buffer while this thread sleeps.
    std::fflush(stdout);
    int sig = 0;
    while (::sigwait(&ending, &sig) != 0) {}
    stop_web_server(server);
    return 0;
}

}  // namespace platform
