// A remote DOOR.SYS caller served by the real binary: on a pty as standard input and
// output (how most hosts run a door), over a socketpair (COMLINK=fd:N) and over telnet.
// The caller's terminal and the sysop's console are rendered with libvterm.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "fixtures/pty_console.h"
#include "fixtures/socket_caller.h"
#include "fixtures/test_board.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Tests wait for this text to know the menu is up and input is accepted. They also count it, to
// tell whether the menu was shown again.
constexpr std::string_view prompt = "Enter the Door to open";

// DOOR.SYS of a caller on COM1 of node 1 with security level 50, who logged on this
// minute; the local screen shows the visit.
void write_door_sys(const fixtures::test_board& board) {
    board.write_door_sys({.port = "COM1:",
                          .node = "1",
                          .name = "DEMO CALLER",
                          .logon = fixtures::hh_mm(fixtures::minute_now())});
}

// Each test gets its own board, but the rounds of a loop inside a test share it. Whatever one
// round leaves behind, such as DOOR.SYS or DOOR1.BAT, must be renewed or removed before the next.
class RemoteCaller : public testing::Test {
  protected:
    void SetUp() override { write_board("INTERRUPT", "the menu\r\n"); }
    // Renews the menu and DOOR.SYS together, so a loop may call it between visits without a
    // separate write_door_sys.
    void write_board(std::string_view access, std::string_view menu) {
        board.write_menu({.access = std::string(access), .menu_text = std::string(menu)});
        write_door_sys(board);
    }
    // The options come back by value, so a test can add environment variables or limits before it
    // starts the program.
    fixtures::run_options visit() const { return board.start({"PORTICO.CFG", "DOOR.SYS"}); }
    static bool has(const std::string& screen, std::string_view text) {
        return screen.find(text) != std::string::npos;
    }
    // The search resumes one byte after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    static int count(const std::string& text, std::string_view needle) {
        int n = 0;
        for (std::size_t p = text.find(needle); p != std::string::npos;
             p = text.find(needle, p + 1))
            ++n;
        return n;
    }
    // The DOOR.SYS write-back: 52 lines, the caller's level on line 15.
    void expect_written_back() {
        std::string text = board.read("DOOR.SYS");
        // Counts line ends, so a last line without its CR LF would make this 51.
        EXPECT_EQ(count(text, "\r\n"), 52) << text;
        // The line break in front makes 50 a whole line: a level of 150 would not match.
        EXPECT_NE(text.find("\r\n50\r\n12\r\n"), std::string::npos);
    }

    fixtures::test_board board;
};

TEST_F(RemoteCaller, PtyCallerSeesTheMenuTypesWithOneEchoAndEnterCountsOnce) {
    // Enter as CR, CR LF and CR NUL. The last needs its length given, because a string built from
    // the bare literal would stop at the NUL.
    for (std::string enter : {std::string("\r"), std::string("\r\n"), std::string("\r\0", 2)}) {
        SCOPED_TRACE(testing::PrintToString(enter));
        fixtures::pty_console caller(visit());
        ASSERT_TRUE(caller.wait_until([&] { return has(caller.screen_text(), prompt); }, 10000))
            << caller.screen_text();
        EXPECT_TRUE(caller.mode_now().raw());  // the pty's own echo is off
        // A VT100 leaves the cursor where it was on a clear: the menu is sent home first.
        EXPECT_EQ(caller.row_text(1), "the menu") << caller.screen_text();
        // Door 7 is not in the list: the refusal waits for Enter, which the second byte of
        // the caller's Enter must not give.
        caller.type("7" + enter);
        ASSERT_TRUE(caller.wait_until(
            [&] { return has(caller.screen_text(), "Press (Enter) to continue"); }, 5000))
            << caller.screen_text();
        // The condition is never true, so this is a plain half-second wait: time for a second
        // Enter byte, if wrongly counted, to dismiss the refusal.
        caller.wait_until([] { return false; }, 500);
        std::string screen = caller.screen_text();
        EXPECT_EQ(count(screen, std::string(prompt)), 1) << screen;
        // Going on from the refusal clears the screen, so a "? 7" still there also shows that the
        // pause was not dismissed. With the pty's echo left on, the key would show twice.
        EXPECT_EQ(count(screen, "? 7\n"), 1) << screen;  // echoed once, by the program
        caller.type(enter);
        // The old screen already held one prompt, so the prompt alone would satisfy the wait at
        // once. The refusal must be gone as well.
        ASSERT_TRUE(caller.wait_until(
            [&] {
                return count(caller.screen_text(), std::string(prompt)) == 1 &&
                       !has(caller.screen_text(), "Door 7");
            },
            5000))
            << caller.screen_text();
        caller.type("1" + enter);
        int code = caller.wait_exit(10000);
        // The exit code is the caller's security level from DOOR.SYS.
        EXPECT_EQ(code, 50) << caller.screen_text();
        EXPECT_EQ(board.read("DOOR1.BAT"), "echo door 1\n");  // node 1 of DOOR.SYS
        // The program must put the terminal back as it found it, since the host goes on using the
        // same pty.
        EXPECT_EQ(caller.mode_now(), caller.original_mode());
        // Without this the next round's check would pass on the batch file left by this one.
        std::remove(board.at("DOOR1.BAT").c_str());
        write_door_sys(board);
    }
}

// The title screen and the title display, each held for the caller to read, then the
// menu; the caller's Q then ends the visit.
TEST_F(RemoteCaller, CallerGetsTheTitleScreenTheTitleDisplayAndTheMenuInTurn) {
    fixtures::socket_caller caller(visit(), false);
    ASSERT_TRUE(caller.wait_until([&] { return has(caller.received(), prompt); }, 10000))
        << caller.screen().screen_text();
    const std::string& got = caller.received();
    const std::size_t title = got.find("Version 2.00"), display = got.find("the title\r\n"),
                      menu = got.find("the menu\r\n");
    ASSERT_NE(title, std::string::npos) << got;
    ASSERT_NE(display, std::string::npos) << got;
    EXPECT_LT(title, display);
    EXPECT_LT(display, menu);
    EXPECT_LT(menu, got.find(prompt));
    caller.type("Q\r");
    EXPECT_EQ(caller.wait_exit(10000), 50);
    EXPECT_NE(caller.received().find("the closing screen"), std::string::npos);
}

TEST_F(RemoteCaller, CallerWhoHangsUpAtThePromptEndsTheVisitWithinFiveSeconds) {
    for (std::string_view how : {"socket closed", "pty closed"}) {
        SCOPED_TRACE(how);
        write_door_sys(board);
        int code = -1;
        std::string console;
        clock_type::time_point hung_up;
        if (how == "socket closed") {
            fixtures::socket_caller caller(visit(), false);
            ASSERT_TRUE(caller.caller_sees(prompt, 10000));
            // Read before the hang-up, so the time measured covers all of it.
            hung_up = clock_type::now();
            caller.hang_up();
            code = caller.wait_exit(10000);
            // Copied out here because the caller, and its console with it, ends with this block.
            console = caller.console().screen_text();
        } else {
            fixtures::pty_console caller(visit());
            ASSERT_TRUE(
                caller.wait_until([&] { return has(caller.screen_text(), prompt); }, 10000));
            hung_up = clock_type::now();
            caller.hang_up();
            code = caller.wait_exit(10000);
        }
        // The wait above allows ten seconds, so an end after seven is reported as too slow and
        // still has its exit code checked.
        EXPECT_LT(clock_type::now() - hung_up, std::chrono::seconds(5));
        EXPECT_EQ(code, 50);
        // In the pty round the caller's terminal is the only one and it has been closed, so there
        // is no console text to look at.
        if (how == "socket closed") {
            EXPECT_TRUE(has(console, "Carrier Lost ...")) << console;
        }
        expect_written_back();
    }
}

TEST_F(RemoteCaller, HangUpAndTerminateSignalsEndTheVisitLikeALostCarrier) {
    for (int sig : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(sig);
        write_door_sys(board);
        fixtures::socket_caller caller(visit(), false);
        ASSERT_TRUE(caller.caller_sees(prompt, 10000));
        caller.type("12");  // in the middle of typing
        // The echo proves that the program has read the keys, so the signal meets a half-typed
        // line and not an idle prompt.
        ASSERT_TRUE(caller.caller_sees("? 12", 5000));
        auto sent = clock_type::now();
        caller.send_signal(sig);
        // Either signal would by default kill the process. An exit code of 50 shows that the
        // program took it and ended the visit by itself.
        EXPECT_EQ(caller.wait_exit(10000), 50);
        EXPECT_LT(clock_type::now() - sent, std::chrono::seconds(5));
        EXPECT_TRUE(has(caller.console().screen_text(), "Carrier Lost ..."))
            << caller.console().screen_text();
        expect_written_back();
    }
}

TEST_F(RemoteCaller, TelnetCallerSeesTheMenuTypesAndOpensADoor) {
    for (std::string_view access : {"INTERRUPT", "BIOS"}) {
        SCOPED_TRACE(access);
        write_board(access, "\x1b[1;33mthe menu\x1b[0m \xff\r\n");
        fixtures::socket_caller caller(visit(), true);
        ASSERT_TRUE(caller.caller_sees(prompt, 10000)) << caller.screen().screen_text();
        // The reset names the colours it means.
        EXPECT_NE(caller.received().find("\x1b[1;33mthe menu\x1b[0;37;40m \xff\r\n"),
                  std::string::npos);
        EXPECT_EQ(caller.screen().row_text(1).substr(0, 9), "the menu ")
            << caller.screen().screen_text();
        // Enter as a telnet client sends it, a command in the middle of the typing.
        caller.type(
            std::string("\xff\xf1"
                        "1\r\0",
                        5));
        EXPECT_EQ(caller.wait_exit(10000), 50) << caller.screen().screen_text();
        EXPECT_TRUE(has(caller.screen().screen_text(), "? 1")) << caller.screen().screen_text();
        EXPECT_EQ(board.read("DOOR1.BAT"), "echo door 1\n");  // node 1 of DOOR.SYS
        std::remove(board.at("DOOR1.BAT").c_str());
    }
}

TEST_F(RemoteCaller, MegabyteDisplayReachesTheCallerWithoutLoss) {
    // Non-stop: a display of a thousand lines would otherwise count as stopped.
    std::string menu = "$NONSTOP$";
    for (int n = 0; menu.size() < (1 << 20); ++n)
        menu += "\x1b[0;36mline " + std::to_string(n) + " of the long menu \x1b[1;37m" +
                std::string(40, static_cast<char>('A' + n % 26)) + "\r\n";
    for (bool telnet : {false, true}) {
        SCOPED_TRACE(telnet);
        write_board("INTERRUPT", menu);
        fixtures::socket_caller caller(visit(), telnet);
        ASSERT_TRUE(caller.wait_until([&] { return has(caller.received(), prompt); }, 30000));
        std::size_t first = caller.received().find("line 0 of");
        ASSERT_NE(first, std::string::npos);
        // Without $NONSTOP$, and its reset naming the colours it means.
        std::string shown;
        for (std::size_t at = 9, next; at < menu.size(); at = next) {
            next = menu.find("\x1b[0;36m", at + 1);
            shown += "\x1b[0;36;40m" + menu.substr(at + 7, next - at - 7);
        }
        EXPECT_TRUE(caller.received().substr(first - 10, shown.size()) == shown)
            << "the menu arrived damaged";
        caller.type("Q\r");
        EXPECT_EQ(caller.wait_exit(10000), 50);
    }
}

// A caller who is never paused (a DOOR.SYS caller's page length is never set) is shown a
// long menu whole, then the prompt.
TEST_F(RemoteCaller, LongMenuReachesAnUnpausedCallerWhole) {
    // There is no $NONSTOP$ here: the menu must run through because no page length is set, not
    // because the file asks for it.
    std::string menu;
    for (int n = 1; n <= 3000; ++n) menu += "menu line " + std::to_string(n) + "\r\n";
    write_board("INTERRUPT", menu);
    fixtures::socket_caller caller(visit(), false);
    ASSERT_TRUE(caller.wait_until([&] { return has(caller.received(), prompt); }, 30000))
        << caller.screen().screen_text();
    const std::string& got = caller.received();
    std::size_t at = 0;
    for (int n = 1; n <= 3000; ++n) {
        at = got.find("menu line " + std::to_string(n) + "\r\n", at);
        ASSERT_NE(at, std::string::npos) << "line " << n << " did not arrive";
    }
    EXPECT_NE(got.find(prompt, at), std::string::npos);
    EXPECT_FALSE(has(got, "More:"));
    caller.type("Q\r");
    EXPECT_EQ(caller.wait_exit(10000), 50);
}

TEST_F(RemoteCaller, HostileInputNeitherCrashesNorHangsTheVisit) {
    struct input_case {
        const char* what;
        std::string bytes;
        bool telnet;
    };
    std::string flood(64 * 1024, 'A');
    // Every seventh byte takes the value of its index modulo 256. As 7 and 256 share no factor,
    // all 256 values occur, control codes included: index 539 gives 27, which is ESC.
    for (std::size_t i = 0; i < flood.size(); i += 7) flood[i] = static_cast<char>(i % 256);
    const input_case cases[] = {
        {"64 KiB without a pause", flood, false},
        {"a flood of XOFF", std::string(4096, '\x13'), false},
        {"NUL and 0xFF", std::string("\0\xff\0\xff\xff\0", 6), false},
        // A whole subnegotiation, then IAC WILL cut off: the caller's next byte completes it.
        {"telnet cut in the middle", "\xff\xfa\x18\x01\xff\xf0\xff\xfb", true},
    };
    for (const input_case& c : cases) {
        SCOPED_TRACE(c.what);
        write_door_sys(board);
        fixtures::socket_caller caller(visit(), c.telnet);
        ASSERT_TRUE(caller.caller_sees(prompt, 10000));
        caller.type(c.bytes);
        // The visit still answers: ESC erases what arrived, Q leaves.
        caller.wait_until([] { return false; }, 500);
        // In the telnet case this ESC is taken as the option number of the unfinished IAC WILL and
        // erases nothing. That does no harm, as that case typed no keys before it and Q still
        // stands alone on the line.
        caller.type(
            "\x1b"
            "Q\r");
        EXPECT_EQ(caller.wait_exit(15000), 50) << caller.screen().screen_text();
        expect_written_back();
    }
}

TEST_F(RemoteCaller, CallerWhoStopsReadingIsLetGoAfterTheStallLimit) {
    std::string menu = "$NONSTOP$";
    while (menu.size() < (4 << 20)) menu += std::string(78, 'x') + "\r\n";
    // Four megabytes are meant to overfill the link's buffers, so that the program's sending
    // stalls. A short menu would fit in them, and the visit would simply wait at its prompt.
    write_board("INTERRUPT", menu);
    fixtures::socket_caller caller(visit(), false);
    // This has to come before the wait for the exit: a caller who went on reading would take the
    // menu and never stall.
    caller.stop_reading(true);
    auto start = clock_type::now();
    EXPECT_EQ(caller.wait_exit(60000), 50);
    // The wait is longer than this limit, so an end after 50 seconds fails here as late and not as
    // a visit that never ended.
    EXPECT_LT(clock_type::now() - start, std::chrono::seconds(45));
    EXPECT_TRUE(has(caller.console().screen_text(), "Carrier Lost ..."))
        << caller.console().screen_text();
    expect_written_back();
}

// Option requests without end, read or not: every one is answered, so only a bound on
// what waits to be sent keeps the node's memory flat.
std::string option_requests() {
    std::string r;
    // Each request is three bytes, IAC WILL 99 for even i and IAC DO 99 for odd i, which makes
    // 6000 bytes in one batch.
    for (int i = 0; i < 2000; ++i) r += i % 2 ? "\xff\xfd\x63" : "\xff\xfb\x63";
    return r;
}

// Offers requests for the given time, reading `per_tenth` bytes every tenth of a second.
void flood_options(fixtures::socket_caller& caller, int ms, std::size_t per_tenth) {
    const std::string requests = option_requests();
    auto end = clock_type::now() + std::chrono::milliseconds(ms);
    auto next_read = clock_type::now();
    // Stops early if the program has ended, so that the test can report this at once.
    while (clock_type::now() < end && !caller.has_exited()) {
        // Repeats the batch until the link takes no more, which keeps it full whatever the size of
        // its buffers.
        while (caller.offer(requests) > 0) {}
        if (clock_type::now() >= next_read) {
            caller.read_up_to(per_tenth);
            // The next read is set from the time the last one was due, not from now, so a late
            // round is made up for and the average rate holds.
            next_read += std::chrono::milliseconds(100);
        }
        // A pause of one millisecond, so that the loop does not spin while the link is full.
        caller.wait_until([] { return false; }, 1);
    }
}

TEST_F(RemoteCaller, TelnetCallerWhoFloodsOptionRequestsAndReadsNothingLeavesMemoryFlat) {
    long idle_kib = 0;
    {
        fixtures::socket_caller caller(visit(), fixtures::caller_link::listen);
        ASSERT_TRUE(caller.caller_sees(prompt, 15000)) << caller.screen().screen_text();
        caller.wait_until([] { return false; }, 2000);
        // The idle visit gives the base to compare with, so the program's ordinary size does not
        // matter. It is a peak, so memory taken and given back again during the flood counts too.
        idle_kib = caller.peak_rss_kib();
        caller.hang_up();
        EXPECT_EQ(caller.wait_exit(10000), 50);
    }
    write_door_sys(board);
    fixtures::socket_caller caller(visit(), fixtures::caller_link::listen, 4096);
    caller.stop_reading(true);
    // The twelve seconds must stay below the stall limit, or the visit would be let go as a lost
    // carrier before its memory is measured.
    flood_options(caller, 12000, 0);
    ASSERT_FALSE(caller.has_exited());
    long flood_kib = caller.peak_rss_kib();
    // The flood may add less than 4096 KiB: from 9000 KiB idle, 13000 passes and 13096 fails.
    EXPECT_LT(flood_kib - idle_kib, 4096)
        << "idle " << idle_kib << " KiB, flooded " << flood_kib << " KiB";
    caller.hang_up();
    EXPECT_EQ(caller.wait_exit(10000), 50);
    expect_written_back();
}

TEST_F(RemoteCaller, TelnetCallerWhoFloodsOptionRequestsAndReadsSlowlyIsNotAborted) {
    fixtures::run_options o = visit();
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's shadow memory needs far more address space
    // Caps the program at 256 MiB of address space. If the waiting answers grew without bound, an
    // allocation would fail and end the program, which the checks below would see.
    o.address_space_limit = std::size_t{256} << 20;
#endif
    fixtures::socket_caller caller(o, fixtures::caller_link::listen, 4096);
    caller.stop_reading(true);
    flood_options(caller, 12000, 20);  // 200 bytes a second
    ASSERT_FALSE(caller.has_exited()) << "ended by signal " << caller.term_signal();
    caller.hang_up();
    EXPECT_EQ(caller.wait_exit(10000), 50);
    // Zero means that no signal ended the program.
    EXPECT_EQ(caller.term_signal(), 0);
    expect_written_back();
}

TEST_F(RemoteCaller, KeySequencesAtTheMenuPromptAreKeysAndNoneOpensADoor) {
    struct key_case {
        const char* what;
        std::vector<std::string> parts;  // sent apart, the time below between them
        int pause_ms;
        std::string door;  // the door asked for; empty: the prompt comes again
    };
    // The doors asked for follow from the editing. "24", Left and 3 puts the 3 before the 4: 234.
    // "567" with two Lefts stands on the 6, which Delete removes: 57. The pauses matter as well:
    // 400 ms lets a lone ESC count as a key, while 5 ms must still join the two halves of a Home
    // sequence.
    const key_case cases[] = {
        {"Home and Enter", {"\x1b[1~\r"}, 0, ""},
        {"an unasked cursor report and Enter", {"\x1b[2;1R\r"}, 0, ""},
        {"F1 as ESC O P", {"\x1bOP\r"}, 0, ""},
        {"End, the arrows, Delete", {"\x1b[F\x1b[A\x1b[B\x1b[C\x1b[D\x1b[3~\r"}, 0, ""},
        {"Left, then typing goes in", {"24\x1b[D3\r"}, 0, "234"},
        {"Home, then typing goes in", {"45\x1bOH3\r"}, 0, "345"},
        {"Delete under the cursor", {"567\x1b[D\x1b[D\x1b[3~\r"}, 0, "57"},
        {"a lone ESC erases the line", {"89\x1b", "6\r"}, 400, "6"},
        {"Home cut across two reads", {"7\x1b[", "1~", "2\r"}, 5, "27"},
    };
    fixtures::socket_caller caller(visit(), false);
    ASSERT_TRUE(caller.caller_sees(prompt, 10000)) << caller.screen().screen_text();
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.what);
        // One visit serves all the cases and received() keeps growing, so each case is judged by
        // what it adds to these counts.
        const int prompts = count(caller.received(), prompt);
        const int refusals = count(caller.received(), "not found");
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.pause_ms));
            caller.type(c.parts[i]);
        }
        if (!c.door.empty()) {
            // None of these doors is in the list, and the refusal names the number as the program
            // read it, which shows the result of the editing.
            const std::string refusal = "Door " + c.door + " not found";
            ASSERT_TRUE(caller.wait_until([&] { return has(caller.received(), refusal); }, 5000))
                << caller.screen().screen_text();
            // The line break right after the number shows that no erased or shifted character was
            // left on the row.
            EXPECT_TRUE(has(caller.screen().screen_text(), "(G)oodbye? " + c.door + "\n"))
                << caller.screen().screen_text();
            caller.type("\x1b[H\r");  // Home means nothing at "Press (Enter) to continue:"
        }
        ASSERT_TRUE(
            caller.wait_until([&] { return count(caller.received(), prompt) > prompts; }, 5000))
            << caller.screen().screen_text();
        // A case with no door must add no refusal at all: a sequence whose tail was taken as
        // typing, such as the 1 of Home, would add one.
        EXPECT_EQ(count(caller.received(), "not found"), refusals + (c.door.empty() ? 0 : 1));
    }
    caller.type("Q\r");
    EXPECT_EQ(caller.wait_exit(10000), 50);
    EXPECT_FALSE(std::ifstream(board.at("DOOR1.BAT")).good());  // no door was opened
}

// CP437 box characters.
constexpr std::string_view boxed_title = "\xC9\xCD\xCD\xBB\r\n\xBA hi \xBA\r\n\xC8\xCD\xCD\xBC\r\n";

TEST_F(RemoteCaller, Utf8CallerSeesBoxCharactersWhileCaptureAndConsoleKeepTheirs) {
    write_board("INTERRUPT", boxed_title);  // the menu, there at the prompt
    fixtures::run_options o = visit();
    o.env["PORTICO_CHARSET"] = "utf8";
    o.env["WIKDEBUG"] = "ON";
    o.env["CAPFILE"] = "CAPTURE.OUT";
    fixtures::socket_caller caller(o, false);
    ASSERT_TRUE(caller.caller_sees(prompt, 10000)) << caller.screen().screen_text();
    const std::string screen = caller.screen().screen_text();
    EXPECT_TRUE(has(screen, "\u2554\u2550\u2550\u2557\n\u2551 hi \u2551\n\u255A\u2550\u2550\u255D"))
        << screen;
    // In UTF-8 these box characters begin with the byte E2, so a C9 here would be one that was
    // sent unconverted.
    EXPECT_FALSE(has(caller.received(), "\xC9"));
    EXPECT_TRUE(has(caller.console().screen_text(), "\u2551 hi \u2551"))
        << caller.console().screen_text();
    caller.type("Q\r");
    EXPECT_EQ(caller.wait_exit(10000), 50);
    EXPECT_TRUE(has(board.read("CAPTURE.OUT"), boxed_title));  // the capture keeps CP437
}

// The letters of CP437 that a caller types on a UTF-8 line come as valid UTF-8 and are
// keys; on a CP437 line their bytes are what a modem's noise looks like, and are dropped.
TEST_F(RemoteCaller, LettersAUtf8CallerTypesAreKeys) {
    struct letters_case {
        const char* charset;
        std::string typed;
        const char* echoed;
    };
    const letters_case cases[] = {
        {"utf8", "\u00E9\u00FC\u00F1\u00C7", "\u00E9\u00FC\u00F1\u00C7"},
        {"cp437", "\x82\x81\xA4\x80z", "z"},
    };
    for (const letters_case& c : cases) {
        SCOPED_TRACE(c.charset);
        write_door_sys(board);
        fixtures::run_options o = visit();
        o.env["PORTICO_CHARSET"] = c.charset;
        fixtures::socket_caller caller(o, false);
        ASSERT_TRUE(caller.caller_sees(prompt, 10000)) << caller.screen().screen_text();
        caller.type(c.typed);
        const std::string shown = std::string("(Q)uit,(G)oodbye? ") + c.echoed;
        EXPECT_TRUE(caller.caller_sees(shown, 5000)) << caller.screen().screen_text();
        EXPECT_TRUE(
            caller.wait_until([&] { return has(caller.console().screen_text(), shown); }, 5000))
            << caller.console().screen_text();
        caller.type("\x1bQ\r");
        EXPECT_EQ(caller.wait_exit(10000), 50);
    }
}

TEST_F(RemoteCaller, AutoCharsetFollowsTheAnswerOfTheCallersTerminal) {
    struct answer_case {
        const char* what;
        std::string answer;  // to the cursor position request; empty: none
        bool utf8;
    };
    // The answers differ only in the column. Column 2 is one cell past the left edge and column 4
    // is three, as when a three-byte UTF-8 character is drawn as one character or as three.
    const answer_case cases[] = {
        {"a UTF-8 terminal", "\x1b[1;2R", true},
        {"a CP437 terminal", "\x1b[1;4R", false},
        {"a terminal that never answers", "", false},
    };
    board.write("TITLE.TXT", boxed_title);
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.what);
        write_door_sys(board);
        fixtures::run_options o = visit();
        o.env["PORTICO_CHARSET"] = "auto";
        fixtures::socket_caller caller(o, false);
        // The request draws nothing on the screen, so it is looked for in the bytes received.
        ASSERT_TRUE(caller.wait_until([&] { return has(caller.received(), "\x1b[6n"); }, 10000));
        const auto asked = clock_type::now();
        // The key and the answer go out together, so the program has to part them: the report must
        // not reach the menu, and the 7 must not be lost.
        caller.type("7" + c.answer);  // a key typed meanwhile is kept for the menu
        ASSERT_TRUE(caller.wait_until([&] { return has(caller.received(), "hi"); }, 10000));
        // This holds for the silent terminal as well, so the program has to give up waiting for an
        // answer within the time.
        EXPECT_LT(clock_type::now() - asked, std::chrono::seconds(3));
        EXPECT_EQ(has(caller.received(), "\u2551 hi \u2551"), c.utf8);
        EXPECT_EQ(has(caller.received(), "\xBA hi \xBA"), !c.utf8);
        ASSERT_TRUE(caller.caller_sees(prompt, 10000)) << caller.screen().screen_text();
        // Only Enter is sent here, so a refusal of door 7 proves that the earlier key was kept.
        caller.type("\r");
        ASSERT_TRUE(
            caller.wait_until([&] { return has(caller.received(), "Door 7 not found"); }, 5000))
            << caller.screen().screen_text();
        // The first Enter leaves the refusal's pause, then Q and Enter end the visit.
        caller.type("\rQ\r");
        EXPECT_EQ(caller.wait_exit(10000), 50);
    }
}

TEST_F(RemoteCaller, TelnetCallersPromptSurvivesFlashesAndErasesAndEchoFollowsTheNegotiation) {
    fixtures::socket_caller caller(visit(), fixtures::caller_link::listen);
    ASSERT_TRUE(caller.caller_sees(prompt, 15000)) << caller.screen().screen_text();
    EXPECT_TRUE(has(caller.received(), "\x1b[6n"));  // a line of its own: the terminal was asked
    const std::string before = caller.screen().screen_text();
    // Used where the screen should stay as it is. There is no change to wait for, so it gives the
    // program 300 ms to do something wrong and then returns the screen.
    const auto settled = [&] {
        caller.wait_until([] { return false; }, 300);
        return caller.screen().screen_text();
    };
    caller.type("\x03");  // Ctrl-C
    EXPECT_EQ(settled(), before);
    // A full line, wrapped over four rows, then a 256th key and Ctrl-C.
    caller.type(std::string(255, 'k'));
    ASSERT_TRUE(
        caller.wait_until([&] { return count(caller.screen().screen_text(), "k") == 255; }, 5000))
        << caller.screen().screen_text();
    const std::string full = settled();
    caller.type("z");
    // The line is full at 255 keys. One more must be refused without a trace, neither drawn nor
    // moving the text.
    EXPECT_EQ(settled(), full);
    caller.type("\x03");
    EXPECT_EQ(settled(), full);
    // Esc wipes every row of it; the prompt stands as it was, one row higher for the scroll.
    caller.type("\x1b");
    // The result is not checked here, because the count below fails with the screen printed.
    caller.wait_until([&] { return count(caller.screen().screen_text(), "k") == 0; }, 5000);
    const std::string erased = caller.screen().screen_text();
    EXPECT_EQ(count(erased, "k"), 0) << erased;
    EXPECT_EQ(count(erased, std::string(prompt)), 1) << erased;
    EXPECT_TRUE(has(erased, "(G)oodbye?\n\n\n\n")) << erased;
    // A client in line mode echoes for itself: no echo of its "3" until it asks for ours.
    caller.type(
        "\xff\xfe\x01"
        "3");
    // FF FE 01 is IAC DONT ECHO. The literal is split so that the 3 is not read as part of the
    // escape \x01.
    EXPECT_FALSE(has(settled(), "(G)oodbye? 3")) << caller.screen().screen_text();
    caller.type(
        "\xff\xfd\x01"
        "4");
    // FF FD 01 is IAC DO ECHO, so the 4 is shown. It stands right after the prompt because the 3
    // before it was never drawn.
    EXPECT_TRUE(caller.caller_sees("(G)oodbye? 4", 5000)) << caller.screen().screen_text();
    caller.type("\r");
    // Door 34 shows that the 3 was read although it was not echoed.
    EXPECT_TRUE(
        caller.wait_until([&] { return has(caller.received(), "Door 34 not found"); }, 5000))
        << caller.screen().screen_text();
    caller.hang_up();
    EXPECT_EQ(caller.wait_exit(10000), 50);
}

// On either character set the caller's terminal is told the colours a reset means, so
// that one with a light background shows the board as it was drawn; and a reset written as
// an empty list ends a bold and a blink there.
TEST_F(RemoteCaller, CallerOnEitherCharacterSetGetsTheColoursNamed) {
    write_board("INTERRUPT", "the menu\r\n\x1b[1;5;31mred\x1b[m x\r\n");
    for (const char* charset : {"cp437", "utf8"}) {
        SCOPED_TRACE(charset);
        write_door_sys(board);
        fixtures::run_options o = visit();
        o.env["PORTICO_CHARSET"] = charset;
        fixtures::socket_caller caller(o, false);
        ASSERT_TRUE(caller.caller_sees(prompt, 10000)) << caller.screen().screen_text();
        // The menu in the default colour, the prompt in yellow, on black.
        const fixtures::terminal_screen& screen = caller.screen();
        int menu_row = 0, red_row = 0, prompt_row = 0;
        for (int row = 1; row <= screen.rows(); ++row) {
            if (screen.row_text(row) == "the menu") menu_row = row;
            if (screen.row_text(row) == "red x") red_row = row;
            if (has(screen.row_text(row), prompt)) prompt_row = row;
        }
        ASSERT_GT(menu_row, 0) << screen.screen_text();
        ASSERT_GT(red_row, 0) << screen.screen_text();
        ASSERT_GT(prompt_row, 0) << screen.screen_text();
        const int prompt_col = static_cast<int>(screen.row_text(prompt_row).find(prompt)) + 1;
        EXPECT_EQ(screen.cell(menu_row, 1).foreground, 7);
        EXPECT_EQ(screen.cell(menu_row, 1).background, 0);
        EXPECT_EQ(screen.cell(prompt_row, prompt_col).background, 0);
        EXPECT_TRUE(screen.cell(prompt_row, prompt_col).bold);
        EXPECT_TRUE(screen.cell(red_row, 1).bold);
        const fixtures::console_cell x = screen.cell(red_row, 5);
        EXPECT_EQ(x.text, "x");
        EXPECT_FALSE(x.bold);
        EXPECT_FALSE(x.blink);
        EXPECT_EQ(x.foreground, 7);
        EXPECT_EQ(x.background, 0);
        EXPECT_FALSE(has(caller.received(), "\x1b[0m"));
        caller.type("Q\r");
        EXPECT_EQ(caller.wait_exit(10000), 50);
    }
}

// A telnet client that tells its window of 40 by 25: a DOOR.SYS caller, whose drop file gives
// no page length, is paused a screen at a time, and the "More:" prompt, two rows on that
// window, is erased whole once answered.
TEST_F(RemoteCaller, TelnetCallersWindowGivesThePageAndTheWidthOfItsPrompts) {
    std::string menu;
    for (int n = 1; n <= 60; ++n) menu += "menu line " + std::to_string(n) + "\r\n";
    write_board("INTERRUPT", menu);
    for (fixtures::caller_link link :
         {fixtures::caller_link::telnet_socket, fixtures::caller_link::listen}) {
        SCOPED_TRACE(link == fixtures::caller_link::listen ? "listen" : "telnet:fd:3");
        write_door_sys(board);
        fixtures::socket_caller caller(visit(), link);
        caller.tell_window(40, 25);
        ASSERT_TRUE(caller.caller_sees("More:", 10000)) << caller.screen().screen_text();
        const std::string& got = caller.received();
        const std::size_t more = got.find("More:");
        EXPECT_NE(got.rfind("menu line 24\r\n", more), std::string::npos);
        EXPECT_EQ(got.find("menu line 25", 0), std::string::npos);
        caller.type("\r");
        ASSERT_TRUE(caller.wait_until(
            [&] {
                return has(caller.screen().screen_text(), "menu line 48") &&
                       has(caller.screen().screen_text(), "More:");
            },
            10000))
            << caller.screen().screen_text();
        const std::string screen = caller.screen().screen_text();
        EXPECT_EQ(count(screen, "More:"), 1) << screen;      // the first erased whole
        EXPECT_EQ(count(screen, "non-stop?"), 1) << screen;  // its second row too
        caller.type("N\r");
        ASSERT_TRUE(caller.wait_until([&] { return has(caller.received(), prompt); }, 10000))
            << caller.screen().screen_text();
        caller.type("Q\r");
        EXPECT_EQ(caller.wait_exit(10000), 50);
    }
}

TEST_F(RemoteCaller, SysopsCtrlCEndsTheWaitForATelnetCaller) {
    fixtures::run_options o = visit();
    // Port 0 lets the system pick a free one, so runs side by side do not clash. No caller ever
    // connects.
    o.env["COMLINK"] = "listen:127.0.0.1:0";
    fixtures::pty_console console(o);  // the sysop's terminal, in raw mode
    ASSERT_TRUE(console.wait_until(
        [&] { return has(console.screen_text(), "Waiting for a telnet caller on"); }, 10000))
        << console.screen_text();
    // In raw mode the terminal passes Ctrl-C on as a plain byte and raises no signal, so the
    // program itself must notice it while it waits.
    console.type("\x03");
    EXPECT_EQ(console.wait_exit(10000), 50) << console.screen_text();
    EXPECT_EQ(console.mode_now(), console.original_mode());
}

// A port another program listens on leaves no line for a caller: a fatal error, told on
// the console and on standard error, and exit code 99 (not the caller's level, as if the
// visit had gone well).
TEST_F(RemoteCaller, TakenListenPortIsAFatalError) {
    int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string line = "listen:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    fixtures::run_options o = visit();
    o.env["COMLINK"] = line;
    o.stderr_path = board.at("stderr.txt");
    fixtures::pty_console console(o);
    ASSERT_TRUE(
        console.wait_until([&] { return has(console.screen_text(), "(15 second delay)"); }, 10000))
        << console.screen_text();
    console.type("\r");
    EXPECT_EQ(console.wait_exit(10000), 99) << console.screen_text();
    const std::string said = "Can't open the caller's line " + line + ": Address already in use";
    EXPECT_TRUE(has(console.screen_text(), said)) << console.screen_text();
    EXPECT_FALSE(has(console.screen_text(), "Carrier Lost")) << console.screen_text();
    EXPECT_EQ(board.read("stderr.txt"), "portico: " + said + "\n");
    EXPECT_NE(board.read("$door.err").find("\r\n " + said + "\r\n"), std::string::npos);
    ::close(taken);
}

}  // namespace
