// The web console end to end: two nodes of a board with callers on socketpairs, each
// visit without a console of its own, `portico --web` serving them, and Debian's Chromium,
// headless, as the sysop's browser: what the page shows is read from the page (xterm.js's
// own buffer for a node's screen), what the callers see from their terminals.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>

#include "fixtures/headless_browser.h"
#include "fixtures/piped_program.h"
#include "fixtures/pty_console.h"
#include "fixtures/run_program.h"
#include "fixtures/socket_caller.h"
#include "fixtures/sysop_board.h"
#include "fixtures/temp_dir.h"

namespace {

using fixtures::browser_key::enter;
using fixtures::browser_key::escape;
using fixtures::browser_key::f10;

constexpr int wait_ms = 15000;
constexpr std::string_view url_line = "Portico's nodes: ";

// `portico --web` with these arguments, its consoles' sockets in run_dir.
class web_server {
  public:
    web_server(const std::string& run_dir, std::vector<std::string> args,
               std::map<std::string, std::string> env = {}) {
        fixtures::run_options o;
        o.args = {"--web"};
        o.args.insert(o.args.end(), args.begin(), args.end());
        env.emplace("PORTICO_RUN", run_dir);
        env.emplace("PORTICO_WEB_TOKEN_FILE", "");
        o.env = env;
        program.emplace(o);
    }
    // The address it printed, once it has; empty if it never does.
    std::string url() {
        std::string found;
        program->wait_until(
            [&] {
                const std::string& out = program->output();
                const std::size_t at = out.find(url_line);
                const std::size_t eol = out.find('\n', at);
                if (at == std::string::npos || eol == std::string::npos) return false;
                found = out.substr(at + url_line.size(), eol - at - url_line.size());
                return true;
            },
            wait_ms);
        return found;
    }
    int port() {
        std::smatch m;
        const std::string u = url();
        return std::regex_search(u, m, std::regex(":([0-9]+)/")) ? std::stoi(m[1]) : -1;
    }
    std::optional<fixtures::piped_program> program;
};

// The menu in CP437 boxes and colours.
const std::string menu_screen = "@X0B\xC9" + std::string(30, '\xCD') +
                                "\xBB\r\n"
                                "\xBA@X0F      The doors of the board  @X0B\xBA\r\n"
                                "\xC8" +
                                std::string(30, '\xCD') +
                                "\xBC\r\n"
                                "@X0E 1@X07 Trade wars   @X0E 2@X07 Lord\r\n"
                                "@X0E 3@X07 Chess        @X0E 4@X07 Mail\r\n"
                                "@X0E 5@X07 Bulletins\r\n";

// A node of the board's network with its caller, on the console sockets' shared directory.
struct node_visit {
    fixtures::test_board board;
    std::unique_ptr<fixtures::socket_caller> caller;

    node_visit(int node, const std::string& name, int minutes, const std::string& run_dir,
               bool run_doors, std::vector<fixtures::door_entry> doors,
               std::map<std::string, std::string> env = {}) {
        board.write_menu(
            {.access = "INTERRUPT", .menu_text = menu_screen, .doors = std::move(doors)});
        fixtures::write_node_dat(board, node, 0);
        board.write_pcbsys({.name = name,
                            .minutes = minutes,
                            .speed = "2400",
                            .node = static_cast<std::uint8_t>(node)});
        board.write_users({{.name = name}});
        std::vector<std::string> args = {"PORTICO.CFG", "C:\\PCB"};
        if (run_doors) args.insert(args.begin(), "--run-doors");
        env.emplace("LOCALCON", "none");
        env.emplace("PORTICO_RUN", run_dir);
        caller = std::make_unique<fixtures::socket_caller>(board.start(args, env), false);
    }
    bool caller_sees(std::string_view text) { return caller->caller_sees(text, wait_ms); }
};

// JavaScript: the text of a node's terminal on the page, a line per row, read from
// xterm.js's buffer.
std::string terminal_text(std::string_view label) {
    return "(() => { const n = porticoNodes.get('" + std::string(label) +
           "'); if (!n) return ''; const b = n.term.buffer.active; let s = '';"
           " for (let y = 0; y < b.length; y++) s += b.getLine(y).translateToString(true) + '\\n';"
           " return s; })()";
}

std::string tile_text(std::string_view label, std::string_view part) {
    return "(document.querySelector('[data-node=\"" + std::string(label) + "\"] " +
           std::string(part) + "')?.textContent ?? '')";
}

bool shows(fixtures::headless_browser& b, const std::string& expression, std::string_view text) {
    return b.eval_until("(" + expression + ").includes(" + "'" + std::string(text) + "')", wait_ms);
}

// A request on a connection of its own, and the answer's head (status line and headers),
// within the time-out.
std::string http_head(int port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return "no connection";
    }
    [[maybe_unused]] ssize_t sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (answer.find("\r\n\r\n") == std::string::npos && ::poll(&p, 1, wait_ms) > 0) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        answer.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer.substr(0, answer.find("\r\n\r\n"));
}

std::string get(const std::string& target, const std::string& headers = {}) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

std::string websocket(const std::string& target, const std::string& headers = {}) {
    return get(target,
               "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
                   headers);
}

// The answer's status code, or 0 for none.
int status_of(const std::string& head) {
    std::smatch m;
    return std::regex_search(head, m, std::regex("^HTTP/1\\.[01] ([0-9]{3}) ")) ? std::stoi(m[1])
                                                                                : 0;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(WebConsoleAccess, EveryRequestWithoutTheTokenIsRefusedAlsoTheWebSockets) {
    fixtures::temp_dir dir;
    web_server server(dir.at("run"), {"127.0.0.1:0"});
    const int port = server.port();
    ASSERT_GT(port, 0) << server.program->output();
    const std::string url = server.url();
    const std::string token = url.substr(url.find("?token=") + 7);
    ASSERT_EQ(token.size(), 64u) << url;
    struct request_case {
        std::string request;
        int status;
    };
    const std::string cookie = "Cookie: portico_token=" + token + "\r\n";
    const request_case cases[] = {
        {get("/"), 401},
        {get("/console.js"), 401},
        {get("/nothing"), 401},
        {get("/?token="), 401},
        {get("/?token=" + token.substr(0, 63)), 401},
        {get("/?token=" + token + "0"), 401},
        {get("/", "Cookie: portico_token=" + token.substr(1) + "\r\n"), 401},
        {websocket("/list"), 401},
        {websocket("/node/1"), 401},
        {websocket("/node/1?token=" + token.substr(0, 63)), 401},
        // With it: the page, its files, the WebSockets, from the page's cookie as well.
        {get("/?token=" + token), 200},
        {get("/xterm.js", cookie), 200},
        {get("/nothing", cookie), 404},
        {"POST /?token=" + token + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n",
         405},
        {websocket("/list?token=" + token), 101},
        {websocket("/list", cookie + "Origin: http://127.0.0.1\r\n"), 101},
    };
    for (const request_case& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(status_of(http_head(port, c.request)), c.status);
    }
    // The page's answer gives the browser the cookie; another site's page gets no WebSocket.
    EXPECT_NE(
        lower(http_head(port, get("/?token=" + token)))
            .find("set-cookie: portico_token=" + token + "; path=/; httponly; samesite=strict"),
        std::string::npos);
    EXPECT_EQ(http_head(port, websocket("/list", cookie + "Origin: http://elsewhere.example\r\n")),
              "");
    // Said once, with the address; never again.
    server.program->send_signal(SIGTERM);
    EXPECT_EQ(server.program->wait_exit(wait_ms), 0);
    const std::string& out = server.program->output();
    EXPECT_EQ(out.find(token), out.rfind(token)) << out;
}

TEST(WebConsoleAccess, TokenFileMustBeTheUsersAloneAndItsTokenIsNotPrinted) {
    fixtures::temp_dir dir;
    const std::string token = "a-token-of-the-sysops-own-0123";
    dir.write("token", token + "\n");
    ::chmod(dir.at("token").c_str(), 0600);
    web_server server(dir.at("run"), {"127.0.0.1:0"},
                      {{"PORTICO_WEB_TOKEN_FILE", dir.at("token")}});
    const int port = server.port();
    ASSERT_GT(port, 0) << server.program->output();
    EXPECT_EQ(server.url(), "http://127.0.0.1:" + std::to_string(port) + "/ (with the token of " +
                                dir.at("token") + ")");
    EXPECT_EQ(status_of(http_head(port, get("/?token=" + token))), 200);
    EXPECT_EQ(status_of(http_head(port, get("/?token=" + token.substr(1)))), 401);
    server.program->send_signal(SIGTERM);
    EXPECT_EQ(server.program->wait_exit(wait_ms), 0);
    EXPECT_EQ(server.program->output().find(token), std::string::npos);

    ::chmod(dir.at("token").c_str(), 0640);
    fixtures::run_options o;
    o.args = {"--web", "127.0.0.1:0"};
    o.env = {{"PORTICO_WEB_TOKEN_FILE", dir.at("token")}, {"PORTICO_RUN", dir.at("run")}};
    const fixtures::run_result r = fixtures::run_portico(o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("may be read by others: its mode must be 0600"), std::string::npos)
        << r.output;
}

TEST(WebConsoleAccess, AddressOtherThanLoopbackIsRefusedAtStartWithoutTls) {
    fixtures::temp_dir dir;
    for (const char* address : {"0.0.0.0:0", "192.0.2.7:8023"}) {
        fixtures::run_options o;
        o.args = {"--web", address};
        o.env = {{"PORTICO_RUN", dir.at("run")}, {"PORTICO_WEB_TOKEN_FILE", ""}};
        const fixtures::run_result r = fixtures::run_portico(o);
        EXPECT_EQ(r.exit_code, 1) << address;
        EXPECT_NE(r.output.find("is not a loopback address: name a TLS certificate (--web-cert "
                                "FILE), or say --web-insecure when a TLS proxy is in front"),
                  std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find("Portico's nodes:"), std::string::npos) << r.output;
    }
}

// The run directory is trusted as --attach trusts it: one that others may change is refused.
TEST(WebConsoleAccess, RunDirectoryOthersCanWriteIsRefusedAtStart) {
    fixtures::temp_dir dir;
    ASSERT_EQ(::mkdir(dir.at("run").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(dir.at("run").c_str(), 0777), 0);
    fixtures::run_options o;
    o.args = {"--web", "127.0.0.1:0"};
    o.env = {{"PORTICO_RUN", dir.at("run")}, {"PORTICO_WEB_TOKEN_FILE", ""}};
    const fixtures::run_result r = fixtures::run_portico(o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(
        r.output.find("refused: the run directory " + dir.at("run") + " can be written by others"),
        std::string::npos)
        << r.output;
}

class WebConsole : public testing::Test {
  protected:
    void SetUp() override {
        const std::string why = fixtures::headless_browser::unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
        ::mkdir(dir.at("run").c_str(), 0700);
    }
    fixtures::temp_dir dir;
};

TEST_F(WebConsole, GridShowsEveryNodeAndAConsoleTakesOverTypesChatsAndEndsTheVisit) {
    std::vector<fixtures::door_entry> doors = fixtures::numbered_doors(5);
    // On its terminal, which the visit relays to the caller; then it waits for the test.
    doors[2].contents = "echo 'door 3 opened'\nwhile [ ! -e GO ]; do sleep 0.05; done\n";
    node_visit one(1, "JOHN DOE", 60, dir.at("run"), true, doors);
    node_visit two(2, "JANE ROE", 45, dir.at("run"), false, fixtures::numbered_doors(5));
    ASSERT_TRUE(one.caller_sees("Enter the Door to open")) << one.caller->screen().screen_text();
    ASSERT_TRUE(two.caller_sees("Enter the Door to open")) << two.caller->screen().screen_text();
    web_server server(dir.at("run"), {"127.0.0.1:0"});
    const std::string url = server.url();
    ASSERT_FALSE(url.empty()) << server.program->output();

    fixtures::headless_browser browser(dir.at("profile"));
    ASSERT_EQ(browser.error(), "");
    browser.open(url);
    // The grid: both nodes, by number, with their callers, what they are at and their time
    // (a minute may turn meanwhile).
    ASSERT_TRUE(
        browser.eval_until("document.querySelectorAll('#grid .tile').length === 2", wait_ms));
    EXPECT_EQ(browser.eval(
                  "[...document.querySelectorAll('#grid .tile')].map(t => t.dataset.node).join()"),
              "1,2");
    ASSERT_TRUE(shows(browser, tile_text("1", ".caller"), "JOHN DOE"));
    EXPECT_TRUE(shows(browser, tile_text("2", ".caller"), "JANE ROE"));
    EXPECT_TRUE(
        std::regex_match(browser.eval(tile_text("1", ".left")), std::regex("(60|59) min left")));
    EXPECT_TRUE(
        std::regex_match(browser.eval(tile_text("2", ".left")), std::regex("(45|44) min left")));
    EXPECT_EQ(browser.eval(tile_text("1", ".doing")), "Menu");
    EXPECT_TRUE(std::regex_match(browser.eval(tile_text("1", ".idle")),
                                 std::regex("idle [0-9]+:[0-5][0-9]")));
    // The thumbnails are the nodes' screens: the menu with its box corners, the status rows.
    ASSERT_TRUE(shows(browser, terminal_text("1"), "\u255A\u2550\u2550\u2550"))
        << browser.eval(terminal_text("1"));
    EXPECT_TRUE(shows(browser, terminal_text("1"), "\u2551      The doors of the board  \u2551"));
    EXPECT_TRUE(shows(browser, terminal_text("1"), "Enter the Door to open"));
    EXPECT_TRUE(shows(browser, terminal_text("1"), "(2400E) JOHN DOE"));
    EXPECT_TRUE(shows(browser, terminal_text("2"), "(2400E) JANE ROE"));
    ::mkdir(PORTICO_TEST_ARTEFACTS, 0755);
    browser.shot(PORTICO_TEST_ARTEFACTS "/web-console-grid.png", "#grid .tile:last-child");

    // Full size; watching, the keys are off until the page takes the keyboard.
    browser.click("[data-node=\"1\"] .tile-open");
    ASSERT_TRUE(browser.eval_until("!document.getElementById('console').hidden", wait_ms));
    EXPECT_EQ(browser.eval("String(document.querySelector('[data-key=\"F10\"]').disabled)"),
              "true");
    EXPECT_TRUE(shows(browser, terminal_text("1"), "Watching only"));
    browser.click("#take");
    ASSERT_TRUE(browser.eval_until("porticoNodes.get('1').typing === true", wait_ms));
    EXPECT_TRUE(
        browser.eval_until("!" + terminal_text("1") + ".includes('Watching only')", wait_ms));

    // Keys typed on the page's terminal are the node's: door 3 opens, and the menu is back.
    browser.type("3");
    browser.key(enter);
    EXPECT_TRUE(one.caller_sees("door 3 opened")) << one.caller->screen().screen_text();
    EXPECT_TRUE(shows(browser, tile_text("1", ".doing"), "DOOR3.SH"));  // the grid says where
    EXPECT_TRUE(shows(browser, terminal_text("1"), "door 3 opened"));   // and shows the door
    one.board.write("GO", "");
    EXPECT_TRUE(browser.eval_until(tile_text("1", ".doing") + " === 'Menu'", wait_ms));

    // F10 from the keyboard, the sysop's text to the caller, Esc to end the chat.
    ASSERT_TRUE(shows(browser, terminal_text("1"), "Enter the Door to open"));
    browser.key(f10);
    ASSERT_TRUE(one.caller_sees("Sysop CHAT active at")) << one.caller->screen().screen_text();
    browser.type("hello from the web");
    EXPECT_TRUE(one.caller_sees("hello from the web")) << one.caller->screen().screen_text();
    browser.key(escape);
    EXPECT_TRUE(one.caller_sees("Sysop CHAT ended at")) << one.caller->screen().screen_text();

    // The buttons: five minutes more; the Next mark, which the status row shows blinking.
    browser.click("[data-key=\"Up\"]");
    EXPECT_TRUE(
        browser.eval_until("/^(65|64) min left$/.test(" + tile_text("1", ".left") + ")", wait_ms))
        << browser.eval(tile_text("1", ".left"));
    browser.click("[data-key=\"Alt-N\"]");
    EXPECT_TRUE(
        browser.eval_until("[...document.querySelectorAll('#screen .xterm-rows span.blink')]"
                           ".some(s => s.textContent === 'N')",
                           wait_ms))
        << browser.eval(terminal_text("1"));

    // Hanging up ends the visit; the page says how.
    browser.click("[data-key=\"F8\"]");
    EXPECT_EQ(one.caller->wait_exit(wait_ms), 50);
    EXPECT_TRUE(shows(browser, "document.getElementById('console-ended').textContent",
                      "The visit on node 1 ended with exit code 50."));

    // Back on the grid, the other node's visit ends by itself.
    browser.click("#back");
    two.caller->type("Q\r");
    EXPECT_EQ(two.caller->wait_exit(wait_ms), 50);
    EXPECT_TRUE(
        shows(browser, tile_text("2", ".ended"), "The visit on node 2 ended with exit code 50."));
    EXPECT_TRUE(
        shows(browser, "document.getElementById('summary').textContent", "No node has a caller."));
}

// With a certificate named, the page and its WebSockets come over TLS, on any address.
TEST_F(WebConsole, CertificateNamedServesHttpsAndWebSocketsOverTls) {
    const std::string pem = dir.at("web.pem");
    const std::string make_certificate =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout " + pem +
        " -out " + dir.at("cert.pem") + " 2>/dev/null && cat " + dir.at("cert.pem") + " >> " + pem;
    if (std::system(make_certificate.c_str()) != 0)
        GTEST_SKIP() << "openssl cannot make a certificate";
    web_server server(dir.at("run"), {"127.0.0.1:0", "--web-cert", pem});
    const std::string url = server.url();
    ASSERT_TRUE(url.starts_with("https://127.0.0.1:")) << server.program->output();
    fixtures::headless_browser browser(dir.at("profile"), {"--ignore-certificate-errors"});
    ASSERT_EQ(browser.error(), "");
    browser.open(url);
    EXPECT_EQ(browser.eval("location.protocol + document.title"), "https:Portico: the nodes");
    EXPECT_TRUE(
        shows(browser, "document.getElementById('summary').textContent", "No node has a caller."));
    EXPECT_EQ(status_of(http_head(server.port(), get("/"))), 0);  // plain HTTP: no answer
}

// One sysop types at a node, whether at a page or at an --attach terminal; the page's F5
// runs the sysop's shell in the page's terminal.
TEST_F(WebConsole, OneTypistAmongPagesAndTerminalsAndTheShellRunsInThePage) {
    dir.write("shell.sh",
              "#!/bin/sh\necho \"SHELL ON A TERMINAL: $(test -t 0 && echo yes)\"\n"
              "read line\necho \"GOT $line\"\nread done\n");
    ::chmod(dir.at("shell.sh").c_str(), 0755);
    node_visit one(1, "JOHN DOE", 60, dir.at("run"), false, fixtures::numbered_doors(5),
                   {{"COMSPEC", dir.at("shell.sh")}});
    ASSERT_TRUE(one.caller_sees("Enter the Door to open")) << one.caller->screen().screen_text();
    fixtures::run_options attach;
    attach.args = {"--attach", "1"};
    attach.env = {{"PORTICO_RUN", dir.at("run")}};
    fixtures::pty_console terminal(attach);
    ASSERT_TRUE(terminal.wait_until(
        [&] { return terminal.screen_text().find("Enter the Door to open") != std::string::npos; },
        wait_ms))
        << terminal.screen_text();

    web_server server(dir.at("run"), {"127.0.0.1:0"});
    fixtures::headless_browser browser(dir.at("profile"));
    ASSERT_EQ(browser.error(), "");
    browser.open(server.url());
    ASSERT_TRUE(
        browser.eval_until("!!document.querySelector('[data-node=\"1\"] .tile-open')", wait_ms));
    browser.click("[data-node=\"1\"] .tile-open");
    ASSERT_TRUE(shows(browser, terminal_text("1"), "Enter the Door to open"));
    // The terminal types: the page's take-over changes nothing.
    browser.click("#take");
    terminal.wait_until([] { return false; }, 500);
    EXPECT_EQ(browser.eval("String(porticoNodes.get('1').typing)"), "false");
    EXPECT_EQ(browser.eval("document.getElementById('keyboard-state').textContent"),
              "Watching: take over to type");
    // Once it has gone, the page takes the keyboard when it asks, not before.
    terminal.type("\x1d");  // Ctrl-]
    EXPECT_EQ(terminal.wait_exit(wait_ms), 0);
    EXPECT_EQ(browser.eval("String(porticoNodes.get('1').typing)"), "false");
    browser.click("#take");
    ASSERT_TRUE(browser.eval_until("porticoNodes.get('1').typing === true", wait_ms));

    browser.click("[data-key=\"F5\"]");
    ASSERT_TRUE(shows(browser, terminal_text("1"), "SHELL ON A TERMINAL: yes"))
        << browser.eval(terminal_text("1"));
    EXPECT_TRUE(one.caller_sees("Sysop exited to DOS at")) << one.caller->screen().screen_text();
    browser.type("typed here");
    browser.key(enter);
    EXPECT_TRUE(shows(browser, terminal_text("1"), "GOT typed here"))
        << browser.eval(terminal_text("1"));
    browser.key(enter);  // and the shell ends
    EXPECT_TRUE(one.caller_sees("Sysop back from DOS at")) << one.caller->screen().screen_text();
    EXPECT_TRUE(shows(browser, terminal_text("1"), "Sysop back from DOS at"));
    one.caller->type("Q\r");
    EXPECT_EQ(one.caller->wait_exit(wait_ms), 50);
    EXPECT_TRUE(shows(browser, "document.getElementById('console-ended').textContent",
                      "The visit on node 1 ended with exit code 50."));
}

// A page that takes nothing never holds a node up: the visit goes on for its caller, and
// the page is dropped once a write to it has waited for the write time-out.
TEST(WebConsoleAccess, PageThatTakesNothingIsDroppedAndTheNodeGoesOn) {
    fixtures::temp_dir dir;
    ::mkdir(dir.at("run").c_str(), 0700);
    node_visit one(1, "JOHN DOE", 60, dir.at("run"), false, fixtures::numbered_doors(5));
    const std::string menu = fixtures::colour_per_cell_screen();
    one.board.write("MENU.TXT", menu);
    ASSERT_TRUE(one.caller_sees("Enter the Door to open")) << one.caller->screen().screen_text();
    web_server server(dir.at("run"), {"127.0.0.1:0"});
    const std::string url = server.url();
    // A page's WebSocket on the node that reads nothing, with a small window.
    const int stuck = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    ::setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(stuck, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    const std::string upgrade = websocket("/node/1?token=" + url.substr(url.find("?token=") + 7));
    ASSERT_EQ(::send(stuck, upgrade.data(), upgrade.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(upgrade.size()));
    // Far more than the page's connection holds: the caller is served all along, through
    // the write time-out and beyond.
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(15);
         ++round) {
        std::size_t before = one.caller->received().size();
        one.caller->type("9\r");
        ASSERT_TRUE(one.caller->wait_until(
            [&] {
                return one.caller->received().find("Press (Enter) to continue:", before) !=
                       std::string::npos;
            },
            wait_ms))
            << round;
        before = one.caller->received().size();
        one.caller->type("\r");  // the menu again
        ASSERT_TRUE(one.caller->wait_until(
            [&] { return one.caller->received().size() > before + menu.size() / 2; }, wait_ms))
            << round;
    }
    // What the page's connection holds, then its end: the server has let it go.
    std::size_t held = 0;
    bool ended = false;
    char buf[65536];
    pollfd p{stuck, POLLIN, 0};
    while (!ended && ::poll(&p, 1, wait_ms) > 0) {
        const ssize_t n = ::recv(stuck, buf, sizeof buf, 0);
        ended = n <= 0;
        if (n > 0) held += static_cast<std::size_t>(n);
    }
    EXPECT_TRUE(ended) << held << " bytes held";
    ::close(stuck);
    one.caller->type("Q\r");
    EXPECT_EQ(one.caller->wait_exit(wait_ms), 50);
}

}  // namespace
