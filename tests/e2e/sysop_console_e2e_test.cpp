// The sysop at the console of a PCBoard node: the real binary on a pty, its screen read
// through an independent terminal emulator, function keys typed as a terminal sends them,
// and PCBOARD.SYS, the USERS record and the caller log checked after the visit. Most visits
// are of a caller at the console (PCBOARD.SYS says "Local"); the lock-out, a chat and the
// shell are also tried with a remote caller on a socketpair.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/pty_console.h"
#include "fixtures/socket_caller.h"
#include "fixtures/sysop_board.h"

namespace {

constexpr int status_1 = 24, status_2 = 25;
constexpr int wait_ms = 10000;

namespace key = fixtures::key;
using fixtures::log_entry;

class SysopConsole : public fixtures::sysop_board {
  protected:
    static bool shows(const fixtures::pty_console& c, std::string_view text) {
        return c.screen_text().find(text) != std::string::npos;
    }
    static bool wait_shows(fixtures::pty_console& c, std::string_view text) {
        return c.wait_until([&] { return shows(c, text); }, wait_ms);
    }
    static bool at_prompt(fixtures::pty_console& c) {
        return wait_shows(c, "Enter the Door to open");
    }
    // The key, then the status rows or the screen as the key leaves them.
    static bool press(fixtures::pty_console& c, std::string_view keys, int row, int col,
                      std::string_view expected) {
        c.type(keys);
        return c.wait_for_text(row, col, expected, wait_ms);
    }
};

TEST_F(SysopConsole, StatusRowsAndFlagKeysReachPcboardSys) {
    fixtures::pty_console c(visit());
    ASSERT_TRUE(at_prompt(c)) << c.screen_text();
    // The normal form: node, speed with 'E', caller and city; the program name ends at
    // column 66; then logon time, sysop mark and the time of day.
    ASSERT_TRUE(c.wait_for_text(status_1, 1, "3 (LocalE) JOHN DOE - ANYTOWN, ST", wait_ms))
        << c.screen_text();
    EXPECT_EQ(c.text_at(status_1, 61, 12), "Wicket " + logon_time);
    EXPECT_EQ(c.text_at(status_1, 76, 1), ":");
    EXPECT_EQ(c.cell(status_1, 10).background, 7);
    EXPECT_EQ(c.cell(status_1, 10).foreground, 0);
    EXPECT_EQ(c.text_at(status_2, 1, 49), " (12-20-26)  #On=7  Sec0=50  Up=0/0k  Dn=0/0k  ()");
    EXPECT_EQ(c.text_at(status_2, 67, 13), " (Home)=Help ");

    struct flag_key {
        std::string_view keys;
        std::string flags;
    };
    const flag_key flag_keys[] = {{key::f3, "(P) "},       {key::f4, "(PB) "},
                                  {key::f7, "(PBA) "},     {key::alt_p, "(PBA)P"},
                                  {key::alt_f, "(PBA)PF"}, {key::alt_f, "(PBA)P "}};
    for (const auto& k : flag_keys)
        EXPECT_TRUE(press(c, k.keys, status_2, 48, k.flags)) << k.flags << "\n" << c.screen_text();
    EXPECT_TRUE(press(c, key::alt_x, status_1, 73, "X"));
    EXPECT_TRUE(press(c, key::alt_n, status_1, 73, "N"));
    EXPECT_TRUE(c.cell(status_1, 73).blink);

    // Home: the legend, with the PC's arrows; PgDn: the caller's record; PgUp: conferences.
    c.type(key::home);
    EXPECT_TRUE(c.wait_until(
        [&] { return c.text_at(status_1, 59, 17) == "\u2191\u2193=+/-5min  v2.00"; }, wait_ms))
        << c.screen_text();
    EXPECT_EQ(c.text_at(status_2, 1, 34), "  F2=Lkout F3=Print F4=Page F5=DOS");
    EXPECT_TRUE(press(c, key::pg_dn, status_1, 36, "E/D: 000000  P/W: ******      "))
        << c.screen_text();
    EXPECT_TRUE(press(c, key::pg_up, status_1, 1, "3       M ")) << c.screen_text();
    EXPECT_EQ(c.text_at(status_2, 1, 10), " Areas: 0 ");

    // The display off: the screen is cleared and stays dark; back on, the rows return.
    c.type(key::f9);
    EXPECT_TRUE(c.wait_until([&] { return c.screen_text() == std::string(25, '\n'); }, wait_ms))
        << c.screen_text();
    EXPECT_TRUE(press(c, key::f9, status_1, 1, "3 (LocalE) JOHN DOE")) << c.screen_text();

    EXPECT_TRUE(press(c, key::alt_b, 1, 1, "[A")) << c.screen_text();
    EXPECT_NE(c.row_text(1).find("/B0/R0/T0/L0]0/"), std::string::npos) << c.row_text(1);

    c.type("Q\r");
    EXPECT_EQ(c.wait_exit(wait_ms), 50);
    caller::pcbsys_rec p = board.written_pcbsys();
    EXPECT_TRUE(caller::flag_on(p.printer_flag));
    EXPECT_TRUE(caller::flag_on(p.page_bell_flag));
    EXPECT_TRUE(caller::flag_on(p.caller_alarm_flag));
    EXPECT_TRUE(caller::flag_on(p.display_flag));
    EXPECT_EQ(p.sysop_flag, 'N');
    EXPECT_EQ(p.graphics_mode, 'N');
    EXPECT_TRUE(board.exists("DEBUG3.OUT"));  // Alt-F's capture file of node 3
}

// Off and on again, the display is drawn whole: what another program wrote over the
// terminal meanwhile is gone, from the text area as from the status rows.
TEST_F(SysopConsole, F9TwiceRepaintsTheWholeConsole) {
    fixtures::pty_console c(visit());
    ASSERT_TRUE(at_prompt(c)) << c.screen_text();
    ASSERT_TRUE(c.wait_for_text(status_1, 1, "3 (LocalE)", wait_ms)) << c.screen_text();
    c.others_write("\x1b[5;1Hstray text\x1b[24;1Hstray");
    ASSERT_TRUE(shows(c, "stray text")) << c.screen_text();
    c.type(key::f9);
    c.type(key::f9);
    EXPECT_TRUE(c.wait_until([&] { return !shows(c, "stray"); }, wait_ms)) << c.screen_text();
    EXPECT_TRUE(c.wait_for_text(status_1, 1, "3 (LocalE) JOHN DOE", wait_ms)) << c.screen_text();
    c.type("Q\r");
    EXPECT_EQ(c.wait_exit(wait_ms), 50);
}

TEST_F(SysopConsole, ArrowsWithThreeAndTwelveMinutesLeft) {
    struct time_case {
        int minutes;
        bool warned;  // below five minutes every minute less brings a warning
        int credit;
    };
    // Below five minutes Down takes one. The warning that follows drops keys typed while
    // it is shown, so the next keys wait for it. (A minute may pass during the test: the
    // warnings are counted, not read.)
    const time_case cases[] = {{3, true, -1 + 5}, {12, false, -5}};
    const std::string warning = "Warning: Automatic disconnect in";
    auto warnings = [&](const fixtures::pty_console& c) {
        std::string s = c.screen_text();
        int n = 0;
        for (std::size_t p = s.find(warning); p != std::string::npos; p = s.find(warning, p + 1))
            ++n;
        return n;
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.minutes);
        write_pcbsys({.minutes = t.minutes});
        fixtures::pty_console c(visit());
        ASSERT_TRUE(at_prompt(c)) << c.screen_text();
        if (t.warned) {
            ASSERT_TRUE(wait_shows(c, warning)) << c.screen_text();
            const int before = warnings(c);
            c.type(key::down);
            EXPECT_TRUE(c.wait_until([&] { return warnings(c) > before; }, wait_ms))
                << c.screen_text();
            c.type(key::up);  // back above five minutes: no warning
        } else {
            c.type(key::down);
        }
        c.type("Q\r");
        EXPECT_EQ(c.wait_exit(wait_ms), 50) << c.screen_text();
        EXPECT_EQ(board.written_pcbsys().credit_minutes, t.credit);
    }
}

// Five more minutes for a caller who has the most the time fields hold: still the most,
// and the visit goes on.
TEST_F(SysopConsole, UpArrowAtTheMostMinutesKeepsTheVisit) {
    write_pcbsys({.minutes = 32767});
    fixtures::pty_console c(visit());
    ASSERT_TRUE(at_prompt(c)) << c.screen_text();
    // A minute may turn between the logon and the prompt; the five minutes more bring the
    // most back either way.
    EXPECT_TRUE(shows(c, "32,767 left") || shows(c, "32,766 left")) << c.screen_text();
    c.type(key::up);
    c.type("9\r");  // no such door: the menu again after Enter
    ASSERT_TRUE(wait_shows(c, "Press (Enter) to continue:")) << c.screen_text();
    c.type("\r");
    ASSERT_TRUE(c.wait_until(
        [&] { return !shows(c, "Door 9 not found") && shows(c, "32,767 left"); }, wait_ms))
        << c.screen_text();
    c.type("Q\r");
    EXPECT_EQ(c.wait_exit(wait_ms), 50) << c.screen_text();
    EXPECT_FALSE(shows(c, "Time Limit Exceeded!")) << c.screen_text();
    EXPECT_EQ(board.read("pcb/CALLER3").find("Time Limit"), std::string::npos);
    EXPECT_EQ(board.written_pcbsys().credit_minutes, 5);
}

// The key legend, the conferences and the caller's record stand while the prompt waits, to
// be read at a person's pace, and the normal form comes back ten seconds after the key: on
// a clock ten times as fast, a second and a half and a few more.
TEST_F(SysopConsole, FormsOfTheStatusRowsStandTenSeconds) {
    fixtures::pty_console c(fixtures::on_fast_clock(visit(), 10));
    ASSERT_TRUE(at_prompt(c)) << c.screen_text();
    struct form_case {
        std::string_view key;
        int col;
        std::string_view shown;
    };
    const form_case forms[] = {{key::home, 61, "=+/-5min  v2.00"},
                               {key::pg_dn, 36, "E/D: 000000"},
                               {key::pg_up, 1, "3       M "}};
    for (const form_case& f : forms) {
        SCOPED_TRACE(f.shown);
        c.type(f.key);
        ASSERT_TRUE(c.wait_for_text(status_1, f.col, f.shown, wait_ms)) << c.screen_text();
        c.wait_until([] { return false; }, 600);  // six seconds of the visit
        EXPECT_EQ(c.text_at(status_1, f.col, f.shown.size()), f.shown);
        EXPECT_TRUE(c.wait_for_text(status_1, 1, "3 (LocalE) JOHN DOE", wait_ms));
    }
    c.type("Q\r");
    EXPECT_EQ(c.wait_exit(wait_ms), 50) << c.screen_text();
}

// A caller with a page length is paused at "More:" however long the display, and N stops it.
TEST_F(SysopConsole, PageLengthPausesAndNoStopsTheDisplay) {
    std::string menu;
    for (int n = 1; n <= 60; ++n) menu += "menu line " + std::to_string(n) + "\r\n";
    board.write("MENU.TXT", menu);
    fixtures::pty_console c(visit({{"WIKDEBUG", "ON"}, {"CAPFILE", board.at("CAPTURE.OUT")}}));
    ASSERT_TRUE(wait_shows(c, "More:")) << c.screen_text();
    c.type("N\r");
    ASSERT_TRUE(at_prompt(c)) << c.screen_text();
    c.type("Q\r");
    EXPECT_EQ(c.wait_exit(wait_ms), 50);
    const std::string caller_saw = board.read("CAPTURE.OUT");
    EXPECT_NE(caller_saw.find("menu line 20\r\n"), std::string::npos) << caller_saw;
    EXPECT_EQ(caller_saw.find("menu line 30\r\n"), std::string::npos) << caller_saw;
    EXPECT_EQ(caller_saw.find("More:"), caller_saw.rfind("More:"));  // asked once
}

// The twentieth "More:" in a row ends the visit: nothing of a prompt follows the notice.
TEST_F(SysopConsole, ExcessiveInputErrorsAtMoreLeaveNothingBehind) {
    std::string menu;
    for (int n = 1; n <= 60; ++n) menu += "menu line " + std::to_string(n) + "\r\n";
    board.write("MENU.TXT", menu);
    fixtures::pty_console c(visit({{"WIKDEBUG", "ON"}, {"CAPFILE", board.at("CAPTURE.OUT")}}));
    ASSERT_TRUE(wait_shows(c, "More:")) << c.screen_text();
    for (int i = 0; i < 20; ++i) c.type("F\r");  // F: the rest of the page, asked again
    EXPECT_EQ(c.wait_exit(wait_ms), 50) << c.screen_text();
    const std::string caller_saw = board.read("CAPTURE.OUT");
    const std::size_t notice = caller_saw.find("Excessive Input Errors!");
    ASSERT_NE(notice, std::string::npos) << caller_saw;
    EXPECT_EQ(caller_saw.find(" left", notice), std::string::npos) << caller_saw.substr(notice);
    EXPECT_EQ(caller_saw.find("More:", notice), std::string::npos) << caller_saw.substr(notice);
}

// The file-security list applies to requests named with their directory: a DOS path with
// a drive meets the record for its directory, a relative Linux path the record for any.
TEST_F(SysopConsole, DisplayRequestsNamedWithTheirDirectoryMeetTheSecurityList) {
    write_dat(0, {{33, "C:\\PCB\\FSEC.LST"}});
    board.write("pcb/FSEC.LST", "C:\\BULLS,SYSOP.TXT,100,\r\n,SECRET.TXT,100,\r\n");
    board.write("WIKXMORE",
                "0 SYSOP DISP-C:\\BULLS\\SYSOP.TXT\r\n"
                "0 SECRET DISP-bulls/secret.txt\r\n"
                "0 NEWS DISP-C:\\BULLS\\NEWS.TXT\r\n");
    board.write("BULLS/SYSOP.TXT", "the sysop's notes\r\n");
    board.write("BULLS/SECRET.TXT", "the secret\r\n");
    board.write("BULLS/NEWS.TXT", "the news\r\n");
    fixtures::pty_console c(visit({{"WIKDEBUG", "ON"}, {"CAPFILE", board.at("CAPTURE.OUT")}}));
    // Each text shows once the prompt before it is answered (and erased); then the pause.
    auto pause_after = [&](std::string_view text, std::string_view keys) {
        ASSERT_TRUE(wait_shows(c, text)) << c.screen_text();
        ASSERT_TRUE(wait_shows(c, "Press (Enter) to continue:")) << c.screen_text();
        c.type(keys);
    };
    // "Press (Enter) to continue:" after a door that is not there takes the requests. A
    // refusal pauses, then the request itself pauses before the menu clears the screen.
    for (std::string_view request : {"SYSOP", "SECRET"}) {
        SCOPED_TRACE(request);
        ASSERT_TRUE(at_prompt(c)) << c.screen_text();
        c.type("9\r");
        pause_after("Door 9 not found", std::string(request) + "\r");
        pause_after("Insufficient Download Security for (" + std::string(request) + ".TXT)", "\r");
        pause_after("Rejected DISP request: ", "\r");
        ASSERT_TRUE(c.wait_until([&] { return !shows(c, "Rejected DISP"); }, wait_ms));
    }
    ASSERT_TRUE(at_prompt(c)) << c.screen_text();
    c.type("9\r");
    pause_after("Door 9 not found", "NEWS\r");
    pause_after("the news", "\r");
    ASSERT_TRUE(c.wait_until([&] { return !shows(c, "the news"); }, wait_ms));
    ASSERT_TRUE(at_prompt(c)) << c.screen_text();
    c.type("Q\r");
    EXPECT_EQ(c.wait_exit(wait_ms), 50);
    const std::string caller_saw = board.read("CAPTURE.OUT");
    EXPECT_EQ(caller_saw.find("the sysop's notes"), std::string::npos);
    EXPECT_EQ(caller_saw.find("the secret"), std::string::npos);
    EXPECT_NE(caller_saw.find("the news"), std::string::npos);
    const std::string log = board.read("pcb/CALLER3");
    EXPECT_NE(log.find(log_entry("Insufficient Download Security for (SYSOP.TXT)")),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(log_entry("Insufficient Download Security for (SECRET.TXT)")),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(log_entry("Rejected DISP request: C:\\BULLS\\SYSOP.TXT")), std::string::npos)
        << log;
}

// The caller's name and typed text are shown and logged as they stand, whatever tokens
// they hold; the sysop's own display file around them is still expanded.
TEST_F(SysopConsole, CallersTextIsNeverExpanded) {
    board.write("MENU.TXT", "[$NAME$] [@USER@] [$FIRST$] @TIMELEFT@ left\r\n");
    const std::string_view names[] = {"EVIL $@$ @HOMEPHONE@", "@X4FRED @WAIT@ $NONSTOP$",
                                      "$RED$JOE @USER@ $3$"};
    for (std::string_view name : names) {
        SCOPED_TRACE(name);
        std::remove(board.at("pcb/CALLER3").c_str());
        write_pcbsys({.name = std::string(name)});
        const std::string first(name.substr(0, name.find(' ')));
        fixtures::pty_console c(visit());
        ASSERT_TRUE(at_prompt(c)) << c.screen_text();
        const std::string row = c.row_text(1);
        const std::string callers =
            "[" + std::string(name) + "] [" + std::string(name) + "] [" + first + "] ";
        EXPECT_EQ(row.substr(0, callers.size()), callers);
        // The sysop's macro is expanded; a minute may turn between the logon and the prompt.
        const std::string left = row.substr(std::min(row.size(), callers.size()));
        EXPECT_TRUE(left == "60 left" || left == "59 left") << row;
        EXPECT_TRUE(c.wait_for_text(status_1, 1, "3 (LocalE) " + std::string(name), wait_ms))
            << c.screen_text();
        // Typed text is echoed as typed.
        c.type("9\r");
        ASSERT_TRUE(wait_shows(c, "Press (Enter) to continue:")) << c.screen_text();
        c.type("$NAME$ @WAIT@ @X4F");
        EXPECT_TRUE(wait_shows(c, "Press (Enter) to continue: $NAME$ @WAIT@ @X4F"))
            << c.screen_text();
        c.type("\r");
        ASSERT_TRUE(c.wait_until([&] { return !shows(c, "Door 9 not found"); }, wait_ms));
        ASSERT_TRUE(at_prompt(c)) << c.screen_text();
        c.type("G\r");  // goodbye: the log-off names the caller in the log
        EXPECT_EQ(c.wait_exit(wait_ms), 50) << c.screen_text();
        const std::string log = board.read("pcb/CALLER3");
        EXPECT_NE(log.find(") (3) " + std::string(name) + " Off Thru Portico"), std::string::npos)
            << log;
        EXPECT_EQ(log.find("555"), std::string::npos) << log;
    }
}

TEST_F(SysopConsole, F8ShowsWikdumpLogsAndEndsTheVisit) {
    board.write("WIKDUMP", "THE DUMP SCREEN\r\n");
    fixtures::pty_console c(visit());
    ASSERT_TRUE(at_prompt(c)) << c.screen_text();
    c.type(key::f8);
    EXPECT_EQ(c.wait_exit(wait_ms), 50);
    EXPECT_TRUE(shows(c, "THE DUMP SCREEN")) << c.screen_text();
    EXPECT_FALSE(shows(c, "Automatic Disconnect")) << c.screen_text();
    std::string log = board.read("pcb/CALLER3");
    EXPECT_EQ(log.substr(0, 64), log_entry("Automatic Disconnect Completed!")) << log;
    // The visit ended: PCBOARD.SYS is written back logged off, the flags kept.
    caller::pcbsys_rec p = board.written_pcbsys();
    EXPECT_TRUE(caller::flag_on(p.display_flag));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p) + 9, 119), std::string(119, ' '));
}

TEST_F(SysopConsole, NulFromTheTerminalIsNoKey) {
    // Ctrl-@ then B: B is typed into the prompt, not taken as the scan code of F8.
    fixtures::pty_console c(visit());
    ASSERT_TRUE(at_prompt(c)) << c.screen_text();
    c.type(std::string_view("\0B", 2));
    EXPECT_TRUE(wait_shows(c, "(G)oodbye? B")) << c.screen_text();
    c.type("\rQ\r");
    EXPECT_EQ(c.wait_exit(wait_ms), 50) << c.screen_text();
    EXPECT_EQ(board.read("pcb/CALLER3").find("Automatic Disconnect"), std::string::npos);
}

TEST_F(SysopConsole, F2LeavesALocalCallerAlone) {
    fixtures::pty_console c(visit());
    ASSERT_TRUE(at_prompt(c)) << c.screen_text();
    c.type(std::string(key::f2) + "Q\r");
    EXPECT_EQ(c.wait_exit(wait_ms), 50);
    EXPECT_EQ(static_cast<int>(board.read("pcb/USERS")[107]), 50);
    EXPECT_EQ(board.read("pcb/CALLER3").find("Lock-Out"), std::string::npos);
}

TEST_F(SysopConsole, ShiftF3TypesTheBoardsTextIntoTheMenu) {
    fixtures::pty_console c(visit());
    ASSERT_TRUE(at_prompt(c)) << c.screen_text();
    c.type(key::shift_f3);
    EXPECT_EQ(c.wait_exit(wait_ms), 50);
    EXPECT_TRUE(shows(c, "5 TRADE WARS")) << c.screen_text();
    EXPECT_EQ(board.read("DOOR3.BAT"), "echo door 5\n");
}

TEST_F(SysopConsole, AltIFeedsKeysFromAFile) {
    board.write("KEYS.TXT", "4\r");
    // Binary bytes, then enough Enters to come back to the menu from any prompt, and Q;
    // an end-of-file mark ends the file as in any text file.
    std::mt19937 random(8);
    std::string binary(3000, '\0');
    for (char& b : binary) {
        b = static_cast<char>(random());
        if (b == '\x1a') b = 'x';
    }
    board.write("BINARY.IN", binary + "\r\r\rQ\r\0324\r");
    struct file_case {
        std::string name;
        std::string door;  // the batch file copied; the binary bytes choose their own
    };
    const file_case cases[] = {{"keys.txt", "echo door 4\n"}, {"binary.in", ""}};
    for (const auto& f : cases) {
        SCOPED_TRACE(f.name);
        std::remove(board.at("DOOR3.BAT").c_str());
        fixtures::pty_console c(visit());
        ASSERT_TRUE(at_prompt(c)) << c.screen_text();
        c.type(key::alt_i);
        ASSERT_TRUE(wait_shows(c, "Input from what file: (Enter)=none?")) << c.screen_text();
        c.type(f.name + "\r");
        EXPECT_EQ(c.wait_exit(wait_ms), 50) << c.screen_text();
        if (!f.door.empty()) {
            EXPECT_EQ(board.read("DOOR3.BAT"), f.door);
        }
    }
}

TEST_F(SysopConsole, F5RunsTheShellOnTheConsoleInItsOwnMode) {
    board.write("shell.sh", "#!/bin/sh\nstty -a > STTY.TXT\necho SHELL OUTPUT\ntouch MARKER\n");
    ::chmod(board.at("shell.sh").c_str(), 0755);
    fixtures::pty_console c(visit({{"COMSPEC", board.at("shell.sh")}}));
    ASSERT_TRUE(at_prompt(c)) << c.screen_text();
    c.type(key::f5);
    ASSERT_TRUE(wait_shows(c, "Sysop back from DOS at")) << c.screen_text();
    EXPECT_TRUE(board.exists("MARKER"));
    std::string stty = board.read("STTY.TXT");
    EXPECT_NE(stty.find(" icanon"), std::string::npos) << stty;
    EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
    // Raw again, and the whole screen drawn over what the shell wrote.
    EXPECT_TRUE(c.mode_now().raw());
    EXPECT_FALSE(shows(c, "SHELL OUTPUT")) << c.screen_text();
    EXPECT_TRUE(c.wait_for_text(status_1, 1, "3 (LocalE)", wait_ms)) << c.screen_text();
    // The visit goes on.
    ASSERT_TRUE(at_prompt(c)) << c.screen_text();
    c.type("1\r");
    EXPECT_EQ(c.wait_exit(wait_ms), 50);
    EXPECT_EQ(board.read("DOOR3.BAT"), "echo door 1\n");
    EXPECT_EQ(c.mode_now(), c.original_mode());
}

TEST_F(SysopConsole, F10ChatsUntilTheSysopsEsc) {
    board.write("WIKCHAT", "THE CHAT SCREEN\r\n");
    fixtures::pty_console c(visit());
    ASSERT_TRUE(at_prompt(c)) << c.screen_text();
    c.type(key::f10);
    ASSERT_TRUE(wait_shows(c, "Press (ESC) to exit chat mode.  Sysop CHAT active at"))
        << c.screen_text();
    EXPECT_TRUE(wait_shows(c, "THE CHAT SCREEN"));
    c.type("hello caller");
    EXPECT_TRUE(wait_shows(c, "hello caller")) << c.screen_text();
    c.type("\x1b");
    ASSERT_TRUE(wait_shows(c, "Sysop CHAT ended at")) << c.screen_text();
    c.type("Q\r");
    EXPECT_EQ(c.wait_exit(wait_ms), 50);
    std::string log = board.read("pcb/CALLER3");
    EXPECT_EQ(log.find("      Sysop CHAT active at "), 0u) << log;
    EXPECT_EQ(log.find("      Sysop CHAT ended at "), 64u) << log;
}

TEST_F(SysopConsole, ChatRequestFromTheFifthNodeIsShownOnce) {
    write_dat(0);  // looked for at every prompt
    auto record = [](std::string_view status, std::string_view node, std::string_view name) {
        std::string r(53, ' ');
        r.replace(0, status.size(), status);
        r.replace(2, node.size(), node);
        r.replace(4, name.size(), name);
        return r;
    };
    board.write("pcb/NODES.DAT", record("A", "1", "SOMEONE") + record("R4", "2", "OTHER") +
                                     record("", "3", "JOHN DOE") + record("U", "4", "NOBODY") +
                                     record("R3", "5", "JANE ROE"));
    board.write("WIKREQ", "PLEASE ANSWER\r\n");
    fixtures::pty_console c(visit({{"WIKDEBUG", "ON"}, {"CAPFILE", board.at("CAPTURE.OUT")}}));
    ASSERT_TRUE(wait_shows(c, "(JANE ROE) on node (5) wants to CHAT with you!")) << c.screen_text();
    EXPECT_TRUE(wait_shows(c, "PLEASE ANSWER"));
    ASSERT_TRUE(at_prompt(c));
    c.type("9\r");  // no such door: a message, Enter, and the prompt again
    ASSERT_TRUE(wait_shows(c, "Press (Enter) to continue:")) << c.screen_text();
    c.type("\r");
    ASSERT_TRUE(at_prompt(c));
    c.type("Q\r");
    EXPECT_EQ(c.wait_exit(wait_ms), 50);
    std::string caller_saw = board.read("CAPTURE.OUT");
    std::size_t first = caller_saw.find("wants to CHAT with you!");
    ASSERT_NE(first, std::string::npos) << caller_saw;
    EXPECT_EQ(caller_saw.find("wants to CHAT", first + 1), std::string::npos);
    EXPECT_NE(caller_saw.find("Door 9 not found"), std::string::npos);
}

TEST_F(SysopConsole, UnknownKeysAndARandomNodeFileDoNoHarm) {
    std::mt19937 random(3);
    std::string bytes(53 * 12, '\0');  // a list that fits on one page
    for (char& b : bytes) b = static_cast<char>(random());
    std::string known(53, ' ');
    known.replace(2, 16, "1 KNOWN CALLER");
    board.write("pcb/NODES.DAT", bytes + known + "cut short");
    fixtures::pty_console c(visit());
    ASSERT_TRUE(at_prompt(c)) << c.screen_text();
    c.type("\x1b[99~\x1b[1;5Z\x1b[200~\x1b[?1;2c");
    c.type(key::alt_m);
    EXPECT_TRUE(wait_shows(c, " 1     No Caller this Node     KNOWN CALLER")) << c.screen_text();
    c.type("Q\r");
    EXPECT_EQ(c.wait_exit(wait_ms), 50) << c.screen_text();
}

// Without a node status file Alt-M shows nothing, and the prompt stands as it was.
TEST_F(SysopConsole, AltMWithoutANodeStatusFileLeavesThePromptAsItWas) {
    write_dat(0, {{41, ""}});
    fixtures::pty_console c(visit());
    ASSERT_TRUE(at_prompt(c)) << c.screen_text();
    c.type("7");
    ASSERT_TRUE(wait_shows(c, "(G)oodbye? 7"));
    const std::string before = c.screen_text();
    for (int i = 0; i < 3; ++i) c.type(key::alt_m);
    c.type("\x08");  // the key after them is taken where the prompt stands
    ASSERT_TRUE(c.wait_until([&] { return !shows(c, "(G)oodbye? 7"); }, wait_ms));
    std::string after = c.screen_text();
    EXPECT_EQ(after.find("Enter the Door to open"), after.rfind("Enter the Door to open")) << after;
    EXPECT_EQ(before.find("Enter the Door to open"), after.find("Enter the Door to open"));
    c.type("Q\r");
    EXPECT_EQ(c.wait_exit(wait_ms), 50) << c.screen_text();
}

// A remote caller on a socketpair; the sysop at the console. Nothing of the status rows
// ever reaches the caller.
class RemoteSysop : public SysopConsole {
  protected:
    void SetUp() override {
        SysopConsole::SetUp();
        write_remote_caller();
    }
    static bool console_shows(const fixtures::socket_caller& c, std::string_view text) {
        return c.console().screen_text().find(text) != std::string::npos;
    }
    static void expect_no_status_rows(const fixtures::socket_caller& c) {
        for (std::string_view row_text : {"(2400E) JOHN DOE", "(Home)=Help", "F2=Lkout", "P/W: "})
            EXPECT_EQ(c.received().find(row_text), std::string::npos) << row_text;
    }
};

TEST_F(RemoteSysop, F2LocksTheCallerOutAndTheUsersRecordSaysSo) {
    fixtures::socket_caller c(visit(), false);
    ASSERT_TRUE(c.caller_sees("Enter the Door to open", wait_ms))
        << c.screen().screen_text() << c.console().screen_text();
    ASSERT_TRUE(c.wait_until([&] { return console_shows(c, "3 (2400E) JOHN DOE"); }, wait_ms))
        << c.console().screen_text();
    c.console_type(key::home);
    EXPECT_TRUE(c.wait_until([&] { return console_shows(c, "F2=Lkout"); }, wait_ms));
    c.console_type(key::pg_dn);
    EXPECT_TRUE(c.wait_until([&] { return console_shows(c, "P/W: ******"); }, wait_ms));
    c.console_type(key::f2);
    EXPECT_TRUE(c.wait_until(
        [&] { return c.received().find("Automatic Lock-Out completed!") != std::string::npos; },
        wait_ms))
        << c.screen().screen_text();
    EXPECT_EQ(c.wait_exit(wait_ms), 0);  // the level the caller now has
    EXPECT_EQ(static_cast<int>(board.read("pcb/USERS")[107]), 0);
    EXPECT_EQ(board.read("pcb/CALLER3").substr(0, 64), log_entry("Automatic Lock-Out completed!"));
    expect_no_status_rows(c);
}

TEST_F(RemoteSysop, ChatWithTheCallerWhoseEscDoesNotEndIt) {
    fixtures::socket_caller c(visit(), false);
    ASSERT_TRUE(c.caller_sees("Enter the Door to open", wait_ms))
        << c.screen().screen_text() << c.console().screen_text();
    c.console_type(key::f10);
    ASSERT_TRUE(c.caller_sees("Sysop CHAT active at", wait_ms)) << c.screen().screen_text();
    c.type("hi\x1b there");
    ASSERT_TRUE(c.wait_until([&] { return console_shows(c, "hi there"); }, wait_ms))
        << c.console().screen_text();
    c.console_type(" ok");
    ASSERT_TRUE(c.caller_sees("hi there ok", wait_ms)) << c.screen().screen_text();
    // Each side's keys in its own colour: the caller's white, the sysop's green.
    const fixtures::terminal_screen& s = c.screen();
    for (int row = 1; row <= s.rows(); ++row) {
        std::size_t col = s.row_text(row).find("hi there ok");
        if (col == std::string::npos) continue;
        const fixtures::console_cell h = s.cell(row, static_cast<int>(col) + 1);
        const fixtures::console_cell o = s.cell(row, static_cast<int>(col) + 10);
        EXPECT_TRUE(h.foreground == 7 && h.bold) << h.foreground;  // ESC[0;1;37m
        EXPECT_TRUE(o.foreground == 2 && o.bold) << o.foreground;  // ESC[0;1;32m
    }
    c.console_type("\x1b");
    EXPECT_TRUE(c.caller_sees("Sysop CHAT ended at", wait_ms)) << c.screen().screen_text();
    c.type("Q\r");
    EXPECT_EQ(c.wait_exit(wait_ms), 50);
    expect_no_status_rows(c);
}

TEST_F(RemoteSysop, CallerStaysConnectedThroughTheShell) {
    // The shell has the console, not the caller's line (a socket, descriptor 3 of this program).
    board.write("shell.sh", "#!/bin/sh\ntouch MARKER\nls -l /proc/$$/fd > FDS.TXT\n");
    ::chmod(board.at("shell.sh").c_str(), 0755);
    fixtures::socket_caller c(visit({{"COMSPEC", board.at("shell.sh")}}), false);
    ASSERT_TRUE(c.caller_sees("Enter the Door to open", wait_ms))
        << c.screen().screen_text() << c.console().screen_text();
    c.console_type(key::f5);
    EXPECT_TRUE(c.caller_sees("Sysop exited to DOS at", wait_ms)) << c.screen().screen_text();
    EXPECT_TRUE(c.caller_sees("Sysop back from DOS at", wait_ms)) << c.screen().screen_text();
    EXPECT_TRUE(board.exists("MARKER"));
    EXPECT_EQ(board.read("FDS.TXT").find("socket:"), std::string::npos) << board.read("FDS.TXT");
    EXPECT_EQ(c.received().find("Type EXIT"), std::string::npos);  // for the sysop only
    c.type("1\r");
    EXPECT_EQ(c.wait_exit(wait_ms), 50);
    EXPECT_EQ(board.read("DOOR3.BAT"), "echo door 1\n");
}

// A help file of "~~" alone asks to go on at its end and starts again. When the keyboard
// time-out ends the visit at that pause, the help does not start again: the caller is
// asked once, and the visit ends with the caller's data written back.
TEST_F(RemoteSysop, EndlessHelpFileEndsWithTheKeyboardTimeOut) {
    write_dat(0, {{89, "1"}});  // a minute without a key ends the visit
    std::string menu;
    for (int n = 1; n <= 30; ++n) menu += "menu line " + std::to_string(n) + "\r\n";
    board.write("MENU.TXT", menu);
    board.write("WIKMORE", "~~");
    fixtures::socket_caller c(visit(), false);
    ASSERT_TRUE(c.caller_sees("More:", wait_ms)) << c.screen().screen_text();
    c.type("?\r");
    ASSERT_TRUE(c.caller_sees("Press (Enter) to continue:", wait_ms)) << c.screen().screen_text();
    EXPECT_EQ(c.wait_exit(100000), 50) << c.screen().screen_text();
    const std::string& got = c.received();
    EXPECT_NE(got.find("Keyboard Time Expired!"), std::string::npos);
    std::size_t asked = 0;
    for (std::size_t p = got.find("Press (Enter)"); p != std::string::npos;
         p = got.find("Press (Enter)", p + 1))
        ++asked;
    EXPECT_EQ(asked, 1u);
    caller::pcbsys_rec p = board.written_pcbsys();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p) + 9, 119), std::string(119, ' '));
}

// The host's SIGTERM in the middle of any display ends the visit within five seconds,
// with the caller's data written back.
TEST_F(RemoteSysop, TerminateSignalEndsEveryDisplayInTime) {
    struct display_case {
        std::string what;
        std::string menu;
        std::vector<std::pair<std::string, std::string>> steps;  // seen, then typed
    };
    std::string lines = "$NONSTOP$", one_line = "$NONSTOP$", pages;
    for (int n = 0; lines.size() < (8 << 20); ++n)
        lines +=
            "line " + std::to_string(n) + " of a long display " + std::string(50, 'l') + "\r\n";
    one_line += std::string(8 << 20, 'x');
    for (int n = 1; n <= 30; ++n) pages += "menu line " + std::to_string(n) + "\r\n";
    const display_case cases[] = {
        {"a long display", lines, {{"line 1000 of", ""}}},
        {"a display without line ends", one_line, {{std::string(200, 'x'), ""}}},
        {"the More: prompt", pages, {{"More:", ""}}},
        {"the help's pause", pages, {{"More:", "?\r"}, {"Press (Enter) to continue:", ""}}},
    };
    board.write("WIKMORE", "~~");
    for (const auto& d : cases) {
        SCOPED_TRACE(d.what);
        board.write("MENU.TXT", d.menu);
        write_pcbsys({.speed = "2400"});
        fixtures::socket_caller c(visit(), false);
        for (const auto& [seen, typed] : d.steps) {
            ASSERT_TRUE(
                c.wait_until([&] { return c.received().find(seen) != std::string::npos; }, wait_ms))
                << seen;
            c.type(typed);
        }
        const auto sent = std::chrono::steady_clock::now();
        c.send_signal(SIGTERM);
        EXPECT_EQ(c.wait_exit(wait_ms), 50);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
        caller::pcbsys_rec p = board.written_pcbsys();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p) + 9, 119), std::string(119, ' '));
    }
}

TEST_F(RemoteSysop, HostsHangUpSignalEndsTheShellAndTheVisitInTime) {
    board.write("shell.sh", "#!/bin/sh\nexec sleep 30\n");
    ::chmod(board.at("shell.sh").c_str(), 0755);
    fixtures::socket_caller c(visit({{"COMSPEC", board.at("shell.sh")}}), false);
    ASSERT_TRUE(c.caller_sees("Enter the Door to open", wait_ms)) << c.screen().screen_text();
    c.console_type(key::f5);
    ASSERT_TRUE(c.caller_sees("Sysop exited to DOS at", wait_ms)) << c.screen().screen_text();
    auto sent = std::chrono::steady_clock::now();
    c.send_signal(SIGHUP);
    EXPECT_EQ(c.wait_exit(wait_ms), 50);
    // The caller's data is written back well before the host's kill.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
    caller::pcbsys_rec p = board.written_pcbsys();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p) + 9, 119), std::string(119, ' '));
}

// A console that nobody reads (a detached multiplexer, a stopped ssh) holds nothing up: it
// is dropped, logged once, and the visit goes on for the caller, to its end and write-back.
TEST_F(RemoteSysop, ConsoleThatStopsReadingIsDroppedAndTheVisitGoesOn) {
    enum class ending { caller_hangs_up, hang_up_signal_at_prompt, hang_up_signal_at_once };
    struct stall_case {
        ending how;
        int within_ms;  // of the hang-up
    };
    const stall_case cases[] = {{ending::caller_hangs_up, 10000},
                                {ending::hang_up_signal_at_prompt, 5000},
                                {ending::hang_up_signal_at_once, 5000}};
    for (const stall_case& t : cases) {
        SCOPED_TRACE(static_cast<int>(t.how));
        write_pcbsys({.speed = "2400"});
        std::remove(board.at("pcb/CALLER3").c_str());
        fixtures::socket_caller c(visit(), false);
        c.stall_console();
        if (t.how == ending::hang_up_signal_at_once) {
            ::usleep(500'000);
        } else {
            ASSERT_TRUE(c.caller_sees("Enter the Door to open", wait_ms))
                << c.screen().screen_text();
        }
        auto hung_up = std::chrono::steady_clock::now();
        if (t.how == ending::caller_hangs_up)
            c.hang_up();
        else
            c.send_signal(SIGHUP);
        EXPECT_EQ(c.wait_exit(t.within_ms + 5000), 50);
        EXPECT_LT(std::chrono::steady_clock::now() - hung_up,
                  std::chrono::milliseconds(t.within_ms));
        caller::pcbsys_rec p = board.written_pcbsys();  // written back logged off
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p) + 9, 119), std::string(119, ' '));
        const std::string log = board.read("pcb/CALLER3");
        const std::string note = log_entry("Console stopped reading: closed for this visit");
        std::size_t at = log.find(note);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(note, at + 1), std::string::npos) << log;
    }
}

}  // namespace
