// The caller's Linux line under the UART: telnet both ways, CR NUL, a serial device (a
// pty standing in), the listening socket, the ways a caller goes, and DTR on a socket.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "caller/caller_state.h"
#include "comm/uart_driver.h"
#include "fixtures/caller_line.h"
#include "fixtures/module_state.h"
#include "fixtures/pty_pair.h"
#include "platform/line/line_charset.h"
#include "platform/line/serial_line.h"
#include "platform/line/telnet_codec.h"
#include "platform/os/clock.h"
#include "platform/os/end_signals.h"
#include "term/key_input.h"

using namespace comm;

namespace {

// timeout_ms is the wait for the first bytes; after that a pause of 50 ms ends the reading. An end
// of stream or an error also ends it, and what came before is returned.
std::string read_fd(int fd, int timeout_ms) {
    std::string out;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, timeout_ms) > 0) {
        char buf[4096];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        timeout_ms = 50;
    }
    return out;
}

class SerialLine : public testing::Test {
  protected:
    void SetUp() override { fixtures::reset_modules({"PORTICO.CFG", "DOOR.SYS"}); }
    void TearDown() override {
        // COMLINK is cleared after each test, since several set it to a device or socket that is
        // gone by the next one.
        init_com();
        ::unsetenv("COMLINK");
        platform::use_real_clock();
    }
    // The caller on the line, the driver interrupt-driven.
    void start() {
        caller::local_mode = false;
        caller::com_port = 1;
        bios_mode = false;
        com_start();
    }
    std::string keys() {
        std::string s;
        while (com_ready()) s += static_cast<char>(com_receive());
        return s;
    }
};

TEST_F(SerialLine, TelnetEscapesIacOutAndTakesCommandsOutOfTheInput) {
    fixtures::caller_line line("telnet:");
    start();
    com_send("x\xFFy");
    EXPECT_EQ(line.received(), "x\xFF\xFFy");
    // IAC NOP, IAC WILL ECHO and a doubled IAC, each cut between two reads; CR NUL.
    const std::string_view parts[] = {"a\xFF",
                                      "\xF1"
                                      "b\xFF",
                                      "\xFB",
                                      "\x01"
                                      "c\xFF",
                                      "\xFF"
                                      "d\r",
                                      std::string_view("\0e", 2)};
    for (std::string_view part : parts) {
        line.send(part);
        // Makes the program read now. Without it several parts could arrive in one read, and the
        // cuts inside a command would not be tested.
        fixtures::run_waits();
    }
    // Commands vanish from the input, the doubled IAC becomes one 255, and the NUL after CR is
    // dropped although it comes in the next read.
    EXPECT_EQ(keys(),
              "ab"
              "c\xFF"
              "d\re");
    EXPECT_EQ(line.received(), "\xFF\xFE\x01");  // DONT ECHO: the echo is ours
}

TEST_F(SerialLine, EnterIsOneCarriageReturnWhateverFollowsIt) {
    fixtures::caller_line line;
    start();
    // The literals are split so that \0 is not read together with the digit after it, and the
    // lengths 8 and 3 are given because a NUL would otherwise end the string. A NUL right after CR
    // is dropped; a line feed after CR is kept.
    line.send(
        std::string("1\r\0"
                    "2\r\n"
                    "3\r",
                    8));
    fixtures::run_waits();
    line.send(
        std::string("\0"
                    "4\0",
                    3));  // CR and its NUL in two reads; a lone NUL stays
    fixtures::run_waits();
    EXPECT_EQ(keys(), std::string("1\r2\r\n3\r4\0", 9));
}

TEST_F(SerialLine, SerialDeviceIsRawWhileOpenAndRestoredAtClose) {
    fixtures::pty_pair pty;
    const fixtures::tty_mode before = pty.mode();
    ASSERT_FALSE(before.raw());
    ::setenv("COMLINK", pty.slave_path().c_str(), 1);
    start();
    EXPECT_TRUE(pty.mode().raw());
    EXPECT_EQ(pty.mode().cflag, before.cflag);  // speed and format as found
    EXPECT_TRUE(com_carrier());                 // a pty has no modem lines: connected
    com_send("to the modem\r\n");
    fixtures::run_waits();
    EXPECT_EQ(read_fd(pty.master(), 2000), "to the modem\r\n");  // no output processing
    pty.type("from it\r");
    std::string got;
    // The bytes pass through the kernel's terminal layer and may come in pieces, so up to 200
    // rounds of about 5 ms wait for all 8.
    for (int i = 0; i < 200 && got.size() < 8; ++i) {
        fixtures::run_waits();
        got += keys();
        if (got.size() < 8) ::usleep(5000);
    }
    EXPECT_EQ(got, "from it\r");  // no CR to LF, no echo
    EXPECT_EQ(read_fd(pty.master(), 50), "");
    com_close();
    init_com();
    EXPECT_EQ(pty.mode(), before);
}

TEST_F(SerialLine, ListenWantsAPortOfSixteenBits) {
    // Numbers over 65535, a sign, trailing letters, an empty port and a missing colon are all
    // refused. Cut to 16 bits, 65536 would become 0, which asks the kernel for a free port.
    for (std::string where : {"127.0.0.1:70000", "127.0.0.1:65536", "127.0.0.1:-1", "127.0.0.1:23x",
                              "127.0.0.1:", "127.0.0.1"}) {
        SCOPED_TRACE(where);
        platform::line_close();
        ::setenv("COMLINK", ("listen:" + where).c_str(), 1);
        EXPECT_FALSE(platform::line_open());
        EXPECT_EQ(platform::line_error, "listen:" + where + ": no port in " + where);
        EXPECT_EQ(platform::line_listen_address(), "");
    }
    platform::line_close();
}

TEST_F(SerialLine, ListenAcceptsOneTelnetCallerAndOffersCharacterMode) {
    ::setenv("COMLINK", "listen:127.0.0.1:0", 1);
    ASSERT_TRUE(platform::line_open());
    std::string where = platform::line_listen_address();
    ASSERT_EQ(where.rfind("127.0.0.1:", 0), 0u) << where;
    int port = std::stoi(where.substr(10));
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes the connection from the listen queue, so connect returns before the
    // program has accepted, and no second thread is needed.
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    start();  // accepts the caller that is waiting
    EXPECT_TRUE(com_carrier());
    fixtures::run_waits();
    std::string offers = read_fd(client, 2000);
    for (std::string_view o : {"\xFF\xFB\x01", "\xFF\xFB\x03", "\xFF\xFB\x00", "\xFF\xFD\x00"})
        EXPECT_NE(offers.find(o), std::string::npos) << "missing an offer";
    ::close(client);
    fixtures::run_waits();
    EXPECT_FALSE(com_carrier());
}

TEST_F(SerialLine, HostsTcpSocketSendsEachBatchAtOnceAndIsGivenBackAsFound) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    int host_socket = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(host_socket, 0);
    auto no_delay = [&] {
        int v = -1;
        socklen_t size = sizeof v;
        ::getsockopt(host_socket, IPPROTO_TCP, TCP_NODELAY, &v, &size);
        return v;
    };
    auto not_sent = [&] {
        int v = -1;
        socklen_t size = sizeof v;
        ::getsockopt(host_socket, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &v, &size);
        return v;
    };
    ASSERT_EQ(no_delay(), 0);
    ASSERT_EQ(not_sent(), 0);
    ::setenv("COMLINK", ("fd:" + std::to_string(host_socket)).c_str(), 1);
    start();
    EXPECT_NE(no_delay(), 0);  // no wait for an acknowledgement before a batch's last segment
    EXPECT_EQ(not_sent(), platform::line_tcp_unsent);  // and little waiting unsent
    com_send("hello");
    fixtures::run_waits();
    EXPECT_EQ(read_fd(client, 2000), "hello");
    com_close();
    init_com();
    EXPECT_EQ(no_delay(), 0);  // the host's socket as it was
    EXPECT_EQ(not_sent(), 0);
    for (int fd : {client, host_socket, listener}) ::close(fd);
}

TEST_F(SerialLine, CarrierDropsWhenTheCallerGoes) {
    struct going_case {
        const char* how;
        std::function<void(fixtures::caller_line&)> go;
    };
    // The first two ways reach the program as an end of stream, in the second with the caller
    // still able to read. The signals leave the socket itself untouched, so there the carrier has
    // to follow the signal.
    const going_case cases[] = {
        {"socket closed", [](fixtures::caller_line& l) { l.hang_up(); }},
        {"write side shut", [](fixtures::caller_line& l) { ::shutdown(l.caller_fd(), SHUT_WR); }},
        {"SIGHUP", [](fixtures::caller_line&) { std::raise(SIGHUP); }},
        {"SIGTERM", [](fixtures::caller_line&) { std::raise(SIGTERM); }},
    };
    for (const going_case& c : cases) {
        SCOPED_TRACE(c.how);
        // A signal from an earlier row must not count against the next caller.
        fixtures::reset_modules({"PORTICO.CFG", "DOOR.SYS"});
        fixtures::caller_line line;
        start();
        ASSERT_TRUE(com_carrier());
        c.go(line);
        fixtures::run_waits();
        EXPECT_FALSE(com_carrier());
        com_send("into the void");  // what is sent to a line that is gone never waits
        com_drain();
        EXPECT_EQ(tx_count, 0);
        init_com();
    }
}

TEST_F(SerialLine, PtyHostThatGoesAwayDropsTheCarrier) {
    std::optional<fixtures::pty_pair> pty(std::in_place);
    ::setenv("COMLINK", pty->slave_path().c_str(), 1);
    start();
    ASSERT_TRUE(com_carrier());
    pty.reset();  // both ends closed by the test; the line's own open reads EIO
    fixtures::run_waits();
    EXPECT_FALSE(com_carrier());
}

TEST_F(SerialLine, DroppingDtrLetsASocketCallerGoAfterTheLastBytes) {
    fixtures::caller_line line;
    start();
    com_send("Goodbye!");
    // Sends everything before DTR falls, because dropping it closes the connection.
    com_drain();
    com_drop_dtr();
    EXPECT_EQ(read_fd(line.caller_fd(), 2000), "Goodbye!");
    char b;
    // read gives 0 at the end of the stream. A caller still connected would leave this read
    // waiting.
    EXPECT_EQ(::read(line.caller_fd(), &b, 1), 0);  // the caller sees the hang-up
    EXPECT_FALSE(com_carrier());
    EXPECT_FALSE(com_line_present());
}

TEST_F(SerialLine, CallerWhoStopsReadingIsGivenUpAfterTheStallLimit) {
    fixtures::caller_line line;
    // A small send buffer fills sooner, so the stall begins earlier; the caller in this test never
    // reads.
    int small = 4096;
    ::setsockopt(line.program_fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    start();
    const std::string text(255, 'z');
    std::int64_t start_ms = platform::monotonic_ms();
    int sent = 0;
    // The cap of 10000 sends, 2,550,000 bytes, ends the loop if the carrier never drops.
    while (com_carrier() && sent < 10000) {
        com_send(text);
        ++sent;
    }
    EXPECT_FALSE(com_carrier());
    EXPECT_GE(platform::monotonic_ms() - start_ms, stall_limit_ms);
    com_drain();  // returns at once now
    EXPECT_EQ(tx_count, 0);
}

// What a caller who reads nothing can have on its way: one batch in the line, and what the
// kernel holds, which a socketpair counts against the program's own send buffer.
TEST_F(SerialLine, CallerWhoReadsNothingHasABatchAndEightKibibytesOnTheirWay) {
    fixtures::caller_line line;
    auto send_buffer = [&] {
        int v = -1;
        socklen_t size = sizeof v;
        ::getsockopt(line.program_fd(), SOL_SOCKET, SO_SNDBUF, &v, &size);
        return v;
    };
    const int found = send_buffer();
    start();
    std::size_t taken = 0;
    while (taken < (1u << 20) && platform::line_output_room()) {
        platform::line_put('x');
        ++taken;
    }
    EXPECT_EQ(platform::line_batch_room(), 0u);
    EXPECT_LE(taken, platform::line_batch_size + 8192);
    EXPECT_GT(taken, platform::line_batch_size);  // the kernel took some
    const std::string arrived = read_fd(line.caller_fd(), 200);
    EXPECT_LE(arrived.size(), 8192u);
    EXPECT_EQ(arrived + line.received() + line.received(), std::string(taken, 'x'));
    init_com();
    EXPECT_EQ(send_buffer(), found);  // the host's socket as it was
}

// XOFF holds the display in the line; telnet's answers still go, between two whole
// sequences of it. Ctrl-K throws away what is held, but what was begun of a character or of
// a doubled IAC still goes, so that what follows reads right.
TEST_F(SerialLine, XoffHoldsTheDisplayAndCtrlKDropsItButNotHalfASequence) {
    struct hold_case {
        const char* what;
        const char* prefix;
        const char* charset;
        std::string_view display;
        std::size_t sent;        // what the kernel took of it before the stop
        std::string_view after;  // what the caller receives of the rest once it is dropped
    };
    const hold_case cases[] = {
        {"CP437", "", "cp437",
         "abc\xC9"
         "def",
         4, ""},
        {"a doubled IAC cut in two", "telnet:", "cp437",
         "ab\xFF\xFF\xFF"
         "cd",
         3, "\xFF"},
        {"a doubled IAC whole", "telnet:", "cp437",
         "ab\xFF\xFF\xFF"
         "cd",
         4, ""},
        {"UTF-8 cut in a character", "", "utf8",
         "a\xC9"
         "b",
         2, "\x95\x94"},
        {"UTF-8 between characters", "telnet:", "utf8",
         "a\xC9"
         "b",
         4, ""},
    };
    for (const hold_case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::reset_modules({"PORTICO.CFG", "DOOR.SYS"});
        ::setenv("PORTICO_CHARSET", c.charset, 1);
        fixtures::caller_line line(c.prefix);
        start();
        platform::line_hold(true);
        for (char ch : c.display) platform::line_put(static_cast<std::uint8_t>(ch));
        // The kernel took the first bytes of the display before the XOFF came.
        platform::line_hold(false);
        platform::line_flush();
        const std::string wire = read_fd(line.caller_fd(), 100);
        platform::line_wire = wire;
        platform::line_wire_sent = c.sent;
        platform::line_hold(true);
        if (std::string_view(c.prefix) == "telnet:") {
            line.send("\xFF\xFD\x63");  // DO 99, refused while the display is held
            fixtures::run_waits();
            EXPECT_EQ(line.received(), std::string(c.after) + "\xFF\xFC\x63");
        }
        EXPECT_EQ(line.received(), "");
        platform::line_put('z');
        platform::line_drop_output();
        platform::line_hold(false);
        const std::string got = line.received();
        EXPECT_EQ(got, std::string_view(c.prefix).empty() ? std::string(c.after) : "");
        init_com();
    }
    ::unsetenv("PORTICO_CHARSET");
}

TEST_F(SerialLine, TelnetAnswersNeverOutgrowTheReplyLimitOfACallerWhoDoesNotRead) {
    fixtures::caller_line line("telnet:");
    int small = 4096;
    ::setsockopt(line.program_fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(line.caller_fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    start();
    std::string requests;
    for (int i = 0; i < 1000; ++i) requests += i % 2 ? "\xFF\xFD\x63" : "\xFF\xFB\x63";
    std::size_t most = 0;
    for (int round = 0; round < 300; ++round) {
        ::send(line.caller_fd(), requests.data(), requests.size(), MSG_DONTWAIT);
        fixtures::run_waits();
        most = std::max(most, platform::line_replies.size() - platform::line_replies_sent);
    }
    EXPECT_GT(most, platform::line_reply_limit / 2);  // the answers did pile up
    EXPECT_LE(most, platform::line_reply_limit + platform::line_read_size);
    EXPECT_TRUE(com_carrier());
    // Once the caller reads again, its requests are read and answered again.
    std::string answers = read_fd(line.caller_fd(), 500);
    for (int i = 0; i < 50; ++i) answers += line.received();
    EXPECT_GT(answers.size(), 2 * platform::line_reply_limit);
    EXPECT_EQ(answers.substr(0, 6), "\xFF\xFE\x63\xFF\xFC\x63");  // DONT, WONT
}

TEST_F(SerialLine, CharacterSetTranslatesBeforeTelnetFramesTheBytes) {
    struct framing_case {
        const char* prefix;
        const char* charset;
        std::string_view out;
    };
    // In CP437 byte C9 is a double-line corner and FF a no-break space, which become U+2554 and
    // U+00A0. If telnet came first, the doubled 255 would be translated twice and show two spaces.
    const framing_case cases[] = {
        {"", "cp437", "\xC9\xFF"},
        {"telnet:", "cp437", "\xC9\xFF\xFF"},  // IAC doubled
        {"", "utf8", "\u2554\u00A0"},
        {"telnet:", "utf8", "\u2554\u00A0"},  // UTF-8 holds no IAC to double
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + c.charset);
        fixtures::reset_modules({"PORTICO.CFG", "DOOR.SYS"});
        ::setenv("PORTICO_CHARSET", c.charset, 1);
        fixtures::caller_line line(c.prefix);
        start();
        com_send("\xC9\xFF");
        EXPECT_EQ(line.received(), c.out);
        init_com();
    }
    ::unsetenv("PORTICO_CHARSET");
}

TEST_F(SerialLine, AutoCharsetAsksTheTerminalOnceAndKeepsWhatTheCallerTyped) {
    struct probe_case {
        const char* what;
        std::string answer;  // sent by the caller before the question
        platform::charset charset;
        std::string keys;  // what the caller's input still holds
    };
    // The probe prints the three UTF-8 bytes of one box character and asks for the cursor column.
    // A UTF-8 terminal has moved one cell, to column 2, or two if it draws the character wide, to
    // column 3; a CP437 terminal shows three characters and stands at column 4.
    const probe_case cases[] = {
        {"a UTF-8 terminal", "\x1b[5;2R", platform::charset::utf8, ""},
        {"a CP437 terminal", "\x1b[5;4R", platform::charset::cp437, ""},
        {"a UTF-8 terminal showing it wide", "\x1b[5;3R", platform::charset::utf8, ""},
        {"typing around the report", "1\x1b[A\x1b[12;2R2\r", platform::charset::utf8, "1\x1b[A2\r"},
        {"a report of another kind first", "\x1b[?6c\x1b[1;4R", platform::charset::cp437,
         "\x1b[?6c"},
        {"no answer", "3", platform::charset::cp437, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::reset_modules({"PORTICO.CFG", "DOOR.SYS"});
        ::setenv("PORTICO_CHARSET", "Auto", 1);
        fixtures::caller_line line;
        // Sent before start(), so the report is already waiting when the question goes out.
        line.send(c.answer);
        auto asked = std::chrono::steady_clock::now();
        start();
        auto waited = std::chrono::steady_clock::now() - asked;
        EXPECT_EQ(platform::line_charset, c.charset);
        // After the question three blanks wipe the cells that the test character may have taken,
        // and the cursor returns to the left.
        EXPECT_EQ(line.received(), "\r\xE2\x95\x90\x1b[6n\r   \r");
        // Just the position report is taken out; typed keys, the cursor key and the other kind of
        // report stay in order.
        EXPECT_EQ(keys(), c.keys);
        if (c.keys == "3") {  // nobody answered: the wait is over after a second
            EXPECT_GE(waited, std::chrono::milliseconds(platform::charset_probe_ms));
        }
        EXPECT_LT(waited, std::chrono::milliseconds(platform::charset_probe_ms + 2000));
        init_com();
    }
    ::unsetenv("PORTICO_CHARSET");
}

TEST_F(SerialLine, CharsetSettingAndItsDefaultForEachKindOfLine) {
    struct setting_case {
        const char* value;  // nullptr: unset
        platform::charset charset;
        bool asked;
    };
    // An unknown value falls back to the default, and UTF8 in capitals is taken like utf8.
    const setting_case cases[] = {
        {nullptr, platform::charset::cp437, false},  // the host decides on its own lines
        {"utf8", platform::charset::utf8, false},
        {"UTF8", platform::charset::utf8, false},
        {"cp437", platform::charset::cp437, false},
        {"latin1", platform::charset::cp437, false},  // no such setting: the default
        {"auto", platform::charset::cp437, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        fixtures::reset_modules({"PORTICO.CFG", "DOOR.SYS"});
        if (c.value)
            ::setenv("PORTICO_CHARSET", c.value, 1);
        else
            ::unsetenv("PORTICO_CHARSET");
        fixtures::caller_line line;
        // Column 4 answers the question in the auto row with CP437 and spares it the full wait.
        // The other rows ask nothing, so their character set must not depend on it.
        line.send("\x1b[1;4R");
        start();
        EXPECT_EQ(platform::line_charset, c.charset);
        EXPECT_EQ(line.received().find("\x1b[6n") != std::string::npos, c.asked);
        init_com();
    }
    ::unsetenv("PORTICO_CHARSET");
}

TEST(PositionReport, ColumnOfAReportAtTheFront) {
    struct report_case {
        std::string_view bytes;
        std::size_t length;  // 0: no report
        int column;
    };
    // ESC[24;2R is 7 bytes with column 2, and of ESC[1;80Rx the x is not counted. Refused are a
    // missing or third number, a report cut short, another final character, a report not at the
    // front and a column too large for an int.
    constexpr report_case cases[] = {
        {"\x1b[24;2R", 7, 2}, {"\x1b[1;80Rx", 7, 80}, {"\x1b[;2R", 0, 0},
        {"\x1b[2R", 0, 0},    {"\x1b[1;2;3R", 0, 0},  {"\x1b[1;2", 0, 0},
        {"\x1b[1;2~", 0, 0},  {"x\x1b[1;2R", 0, 0},   {"\x1b[1;99999999999R", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        std::optional<platform::position_report> r = platform::read_position_report(c.bytes);
        EXPECT_EQ(r.has_value(), c.length > 0);
        if (r) {
            EXPECT_EQ(r->length, c.length);
            EXPECT_EQ(r->column, c.column);
        }
    }
}

// A client that offers to tell its window is asked to, and what it tells is kept; a
// subnegotiation of another size is not a window.
TEST_F(SerialLine, TelnetClientsWindowIsAskedForAndKept) {
    fixtures::caller_line line("telnet:");
    start();
    line.send("\xFF\xFB\x1F");  // WILL NAWS
    fixtures::run_waits();
    EXPECT_EQ(line.received(), "\xFF\xFD\x1F");  // DO NAWS
    using namespace std::string_view_literals;
    line.send("\xFF\xFA\x1F\x00\x28\x00\x19\xFF\xF0"sv);
    fixtures::run_waits();
    EXPECT_EQ(platform::caller_window.columns, 40);
    EXPECT_EQ(platform::caller_window.rows, 25);
    line.send("\xFF\xFA\x1F\x00\x50\xFF\xF0"sv);              // cut short
    line.send("\xFF\xFA\x1F\x01\x00\x00\xFF\xFF\xFF\xF0"sv);  // 256 wide, 255 high (IAC doubled)
    fixtures::run_waits();
    EXPECT_EQ(platform::caller_window.columns, 256);
    EXPECT_EQ(platform::caller_window.rows, 255);
    init_com();
    EXPECT_EQ(platform::caller_window.columns, 0);  // the next caller has told nothing
}

TEST_F(SerialLine, PeerThatRefusesOurEchoIsSeenToEchoForItself) {
    struct echo_case {
        const char* what;
        std::vector<std::string_view> reads;
        bool peer_echoes;
    };
    // DONT ECHO, bytes FF FE 01, is the refusal, and a later DO ECHO takes it back. FF FF is a
    // data byte 255, so the FE 01 after it is plain data; between FF FA and FF F0 the bytes belong
    // to a subnegotiation and do not count.
    const echo_case cases[] = {
        {"DONT ECHO", {"\xFF\xFE\x01"}, true},
        {"DONT ECHO, then DO ECHO", {"\xFF\xFE\x01", "a\xFF\xFD\x01"}, false},
        {"DONT ECHO cut into three reads", {"x\xFF", "\xFE", "\x01y"}, true},
        {"an escaped 255 before the bytes", {"\xFF\xFF\xFE\x01"}, false},
        {"inside a subnegotiation", {"\xFF\xFA\x18\xFF\xFE\x01\xFF\xF0"}, false},
        {"after a subnegotiation", {"\xFF\xFA\x18\x01\xFF\xF0\xFF\xFE\x01"}, true},
        {"WONT ECHO is about the peer's own echo", {"\xFF\xFC\x01"}, false},
        {"DONT of another option", {"\xFF\xFE\x03"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::reset_modules({"PORTICO.CFG", "DOOR.SYS"});
        fixtures::caller_line line("telnet:");
        start();
        // Each piece is read by itself, so the decoder must remember how far into a command it
        // was, as with FF, FE and 01 in three reads.
        for (std::string_view r : c.reads) {
            line.send(r);
            fixtures::run_waits();
        }
        EXPECT_EQ(platform::telnet_peer_echoes, c.peer_echoes);
        init_com();
        // init_com clears the flag, so the next caller does not inherit it.
        EXPECT_FALSE(platform::telnet_peer_echoes);
    }
}

}  // namespace
