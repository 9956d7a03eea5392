// A PCBoard caller's visit end to end: PCBOARD.SYS, PCBOARD.DAT and the USERS record read,
// the menu, and what the exit writes back and logs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <future>
#include <map>
#include <optional>

#include "fixtures/pty_console.h"
#include "fixtures/socket_caller.h"
#include "fixtures/temp_dir.h"
#include "fixtures/test_board.h"
#include "fixtures/visit.h"
#include "platform/os/process.h"

namespace {

using fixtures::hh_mm;
using fixtures::minute_now;

constexpr int record_size = 400;

// A PCBOARD.SYS of `size` bytes for user `number`, logged on at `logon_minute`, with 100
// minutes allowed.
std::string pcbsys_file(std::size_t size, int number, std::string name = "JOHN DOE",
                        int logon_minute = minute_now()) {
    return fixtures::pcbsys_file({.user_number = static_cast<std::uint16_t>(number),
                                  .name = std::move(name),
                                  .minutes = 100,
                                  .logon_minute = logon_minute,
                                  .size = size});
}

// Record n of USERS, each of its own letter (so a record changed shows), level 10 + n, in
// conference n % 4, last on long ago.
fixtures::user_fields user(int n) {
    return {.name = "",
            .city = "",
            .security = static_cast<std::uint8_t>(10 + n),
            .last_date_on = "200101",
            .last_conference = static_cast<std::uint8_t>(n % 4),
            .fill = static_cast<char>('A' + n % 26)};
}
std::string user_record(int n) { return fixtures::user_record(user(n)); }

const fixtures::door_entry door_one{"doors/one.sh", "", "door one\n"};

class PcboardVisit : public testing::Test {
  protected:
    // The menu's files, with these doors.
    static fixtures::menu_files menu(std::vector<fixtures::door_entry> doors) {
        return {.title = "TITLE",
                .menu = "MENU",
                .closing = "CLOSING",
                .host_batch = "door.bat",
                .doors = std::move(doors)};
    }
    void SetUp() override {
        board.write_menu(menu({door_one}));
        board.write("pcb/LOGOFF", "the log-off screen\r\n");
        std::vector<fixtures::user_fields> users;
        for (int n = 1; n <= 20; ++n) users.push_back(user(n));
        board.write_users(users);
        dat({});
    }
    // The board's PCBOARD.DAT with DOS names through drive C:, and these lines as well.
    void dat(std::map<int, std::string> lines) {
        lines.emplace(29, "C:\\PCB\\USERS");
        lines.emplace(30, "C:\\PCB\\CALLER");
        lines.emplace(47, "C:\\PCB\\LOGOFF");
        board.write_pcboard_dat(std::move(lines));
    }
    fixtures::run_options options(std::vector<std::string> args) {
        return board.start(std::move(args));
    }
    // The visit with its menu prompt answered; the exit code.
    int visit(std::vector<std::string> args, std::string_view answer = "G\r") {
        fixtures::visit_result v = fixtures::run_visit(options(std::move(args)), answer);
        screen = v.screen;
        return v.exit_code;
    }
    std::string record(int n) {
        return board.read("pcb/USERS")
            .substr(static_cast<std::size_t>(n - 1) * record_size, record_size);
    }

    fixtures::test_board board;
    std::string screen;
};

TEST_F(PcboardVisit, DoorChosenWritesBackPcbsysWithItsLength) {
    for (std::size_t size : {128u, 200u}) {
        SCOPED_TRACE(size);
        std::string original = pcbsys_file(size, 3);
        board.write("pcb/PCBOARD.SYS", original);
        std::string users_before = board.read("pcb/USERS");
        EXPECT_EQ(visit({"PORTICO.CFG", "C:\\PCB"}, "1\r"), 13);  // record 3's level
        EXPECT_EQ(board.read("DOOR.BAT"), "door one\n");
        std::string back = board.read("pcb/PCBOARD.SYS");
        ASSERT_EQ(back.size(), size);
        std::string expected = original;  // but the minutes left, as last computed
        if (size >= 144) expected.replace(142, 2, std::string("\x03\0", 2));  // the conference
        EXPECT_EQ(back.substr(0, 109), expected.substr(0, 109));
        EXPECT_EQ(back.substr(111), expected.substr(111));
        EXPECT_EQ(board.read("pcb/USERS"), users_before);  // written back as it was read
        EXPECT_NE(board.read("pcb/CALLER")
                      .find(fixtures::log_entry("Opened DOOR (doors/one.sh) at ").substr(0, 36)),
                  std::string::npos);
    }
}

TEST_F(PcboardVisit, GoodbyeLogsOffAndBlanksPcbsys) {
    std::string original = pcbsys_file(144, 5);
    board.write("pcb/PCBOARD.SYS", original);
    EXPECT_EQ(visit({"PORTICO.CFG", "C:\\PCB"}, "g\r"), 15);
    std::string back = board.read("pcb/PCBOARD.SYS");
    EXPECT_EQ(back.substr(0, 9), original.substr(0, 9));
    EXPECT_EQ(back.substr(9, 119), std::string(119, ' '));
    EXPECT_NE(screen.find("the log-off screen"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("the closing screen"), std::string::npos);
    std::string log = board.read("pcb/CALLER");
    ASSERT_EQ(log.size() % 64, 0u);
    ASSERT_GE(log.size(), 3u * 64);
    std::string off = log.substr(log.size() - 2 * 64, 62);
    // "MM-DD-YY (HH:MM)  NAME Off Thru Portico": two blanks on a single-node board.
    EXPECT_EQ(off.substr(8, 2), " (");
    EXPECT_EQ(off.substr(15, 39), ")  JOHN DOE Off Thru Portico           ");
    EXPECT_EQ(log.substr(log.size() - 64), fixtures::log_line(std::string(62, '*')));
    EXPECT_EQ(log.substr(log.size() - 3 * 64, 20), "      Minutes Used: ");
    // Only the caller's record changed: the date of this call.
    std::string rec = record(5);
    EXPECT_NE(rec.substr(87, 6), "200101");
    for (int n : {1, 4, 6, 20}) EXPECT_EQ(record(n), user_record(n)) << n;
}

TEST_F(PcboardVisit, RemoteCallersEndIsLoggedOnceAndTheLogOffScreenShown) {
    // A caller on COM1 who hangs up at the prompt, and one whose time is up when the
    // visit starts: each end is one line of the caller log, and the log-off screen is
    // still shown.
    dat({{52, "COM1"}});
    auto remote = [](std::string bytes) { return bytes.replace(18, 5, "2400 "); };
    for (std::string_view end : {"hang-up", "time up"}) {
        SCOPED_TRACE(end);
        std::remove(board.at("pcb/CALLER").c_str());
        int logon = end == "hang-up" ? minute_now() : (minute_now() + 1440 - 101) % 1440;
        board.write("pcb/PCBOARD.SYS", remote(pcbsys_file(144, 5, "JOHN DOE", logon)));
        fixtures::socket_caller caller(options({"PORTICO.CFG", "C:\\PCB"}), false);
        std::string_view logged = "Time Limit Exceeded!";
        if (end == "hang-up") {
            ASSERT_TRUE(caller.caller_sees("Enter the Door to open", 10000))
                << caller.screen().screen_text();
            caller.hang_up();
            logged = "Carrier Lost ...";
        }
        EXPECT_EQ(caller.wait_exit(15000), 15) << caller.console().screen_text();
        std::string log = board.read("pcb/CALLER");
        std::size_t first = log.find(logged);
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find(logged, first + 1), std::string::npos) << log;
        std::string shown =
            end == "hang-up" ? caller.console().screen_text() : caller.screen().screen_text();
        EXPECT_NE(shown.find("the log-off screen"), std::string::npos) << shown;
    }
}

TEST_F(PcboardVisit, FatalErrorBeforeThePortIsOpenReachesTheCaller) {
    // The USERS file is missing: the start ends before it opens the port, and the remote
    // caller still hears why; no carrier loss is logged.
    dat({{29, "C:\\PCB\\NOUSERS"}, {52, "COM1"}});
    std::string pcbsys = pcbsys_file(144, 5);
    board.write("pcb/PCBOARD.SYS", pcbsys.replace(18, 5, "2400 "));
    fixtures::socket_caller caller(options({"PORTICO.CFG", "C:\\PCB"}), false);
    EXPECT_TRUE(caller.caller_sees("Fatal Error!  Returning to system...", 10000))
        << caller.screen().screen_text();
    EXPECT_NE(caller.received().find("Can't open: C:\\PCB\\NOUSERS"), std::string::npos)
        << caller.received();
    caller.console_type("\r");  // the operator's key ends the pause
    EXPECT_EQ(caller.wait_exit(20000), 99);
    EXPECT_EQ(board.read("pcb/CALLER").find("Carrier Lost"), std::string::npos)
        << board.read("pcb/CALLER");
    EXPECT_NE(board.read("$door.err").find("Can't open: C:\\PCB\\NOUSERS"), std::string::npos);
}

TEST_F(PcboardVisit, MultiNodeQuickLogOffAndLinuxPaths) {
    // Linux paths in lower case, and node 3 of a multi-node board.
    dat({{29, board.at("pcb/users")},
         {30, board.at("pcb/caller")},
         {47, board.at("pcb/logoff")},
         {90, "-1"},
         {91, "3"}});
    board.write("pcb/PCBOARD.SYS", pcbsys_file(144, 2));
    EXPECT_EQ(visit({"PORTICO.CFG", board.at("pcb")}, "G Q\r"), 12);
    EXPECT_EQ(screen.find("the log-off screen"), std::string::npos);  // quick: no screen
    std::string log = board.read("pcb/caller3");
    EXPECT_NE(log.find(") (3) JOHN DOE Off Thru Portico"), std::string::npos) << log;
    EXPECT_NE(log.find("      Minutes Used: "), std::string::npos);
    EXPECT_NE(record(2).substr(87, 6), "200101");
}

TEST_F(PcboardVisit, DueEventMovesEventSys) {
    // At noon, an event due five minutes ago, on a call that began ten minutes ago; no time
    // cut.
    const int noon = 12 * 60;
    dat({{112, "-1"}, {113, hh_mm(noon - 5)}, {116, "-1"}});
    board.write("pcb/PCBOARD.SYS", pcbsys_file(144, 2, "JOHN DOE", noon - 10));
    board.write("pcb/EVENT.SYS", "the event's batch\r\n");
    fixtures::visit_result v = fixtures::run_visit(
        fixtures::at_clock(board.start({"PORTICO.CFG", "C:\\PCB"}), "2026-12-20 12:00:00"), "G\r");
    EXPECT_EQ(v.exit_code, 12) << v.screen;
    EXPECT_FALSE(board.exists("pcb/EVENT.SYS"));
    EXPECT_EQ(board.read("pcb/EVENT.BAT"), "the event's batch\r\n");
    std::string log = board.read("pcb/CALLER");
    EXPECT_NE(log.find("      Scheduled Event ran at "), std::string::npos) << log;
}

// An event nearer than its lead: the caller is told it comes in no minutes, and the time
// is up at once.
TEST_F(PcboardVisit, EventCloserThanItsLeadLeavesNoMinutes) {
    const int now = minute_now();
    dat({{112, "-1"}, {113, hh_mm((now + 4) % 1440)}, {114, "5"}});
    board.write("pcb/PCBOARD.SYS", pcbsys_file(144, 2, "JOHN DOE", now));
    // What the caller was shown, whole: the log-off screen clears the console.
    fixtures::pty_console c(board.start(
        {"PORTICO.CFG", "C:\\PCB"}, {{"WIKDEBUG", "ON"}, {"CAPFILE", board.at("CAPTURE.OUT")}}));
    EXPECT_EQ(c.wait_exit(15000), 12) << c.screen_text();
    const std::string shown = board.read("CAPTURE.OUT");
    EXPECT_NE(shown.find("because an event is scheduled in 0 minutes."), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Time Limit Exceeded!"), std::string::npos);
}

TEST_F(PcboardVisit, LocalStartUsesRecordOneAndLeavesPcbsys) {
    std::string original = pcbsys_file(144, 7);
    board.write("pcb/PCBOARD.SYS", original);
    EXPECT_EQ(visit({"PORTICO.CFG", "C:\\PCB", "LOCAL"}), 11);  // record 1's level
    EXPECT_EQ(board.read("pcb/PCBOARD.SYS"), original);
    EXPECT_EQ(record(1), user_record(1));      // written back, as read
    EXPECT_FALSE(board.exists("pcb/CALLER"));  // no log-off work for a LOCAL start
}

TEST_F(PcboardVisit, UsageAndNobodyLoggedIn) {
    EXPECT_EQ(visit({"PORTICO.CFG"}), 99);
    EXPECT_NE(screen.find("Usage:   PROGRAM CONFIG_FILE SYSTEM_DIR [LOCAL]"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("Example: wicket wicket.cnf c:\\pcb2 LOCAL"), std::string::npos);
    EXPECT_NE(screen.find("Error:  Invalid command parameters"), std::string::npos);

    struct nobody_case {
        std::string name;
        std::string file;
    };
    const nobody_case cases[] = {{"blank name", pcbsys_file(144, 2, " ")},
                                 {"two blanks", pcbsys_file(144, 8224)},
                                 {"minus one", pcbsys_file(144, 12589)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        board.write("pcb/PCBOARD.SYS", c.file);
        board.write("pcb/$DOOR.BAT", "the host's batch");
        EXPECT_EQ(visit({"PORTICO.CFG", "C:\\PCB"}), 99);
        EXPECT_FALSE(board.exists("pcb/$DOOR.BAT"));
        EXPECT_NE(screen.find("Not Logged In or Invalid User Number in PCBOARD.SYS! U="),
                  std::string::npos)
            << screen;
    }
}

TEST_F(PcboardVisit, BadHostFiles) {
    struct bad_case {
        std::string name;
        std::string pcbsys;
        std::string users;
        std::string message;
    };
    std::string users;
    for (int n = 1; n <= 3; ++n) users += user_record(n);
    const bad_case cases[] = {
        {"user beyond the file", pcbsys_file(144, 9), users, "ATTEMPTED READ BEYOND EOF"},
        {"record cut short", pcbsys_file(144, 4), users + "short", "READ FAILURE"},
        {"binary PCBOARD.SYS", std::string(144, '\x01'), users, "Not Logged In"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        board.write("pcb/PCBOARD.SYS", c.pcbsys);
        board.write("pcb/USERS", c.users);
        std::remove(board.at("$door.err").c_str());
        EXPECT_EQ(visit({"PORTICO.CFG", "C:\\PCB"}), 99);
        // The binary image turns the local display off, so the error log tells.
        EXPECT_NE(board.read("$door.err").find(c.message), std::string::npos) << screen;
        EXPECT_EQ(board.read("pcb/PCBOARD.SYS"), c.pcbsys);  // nothing written that was not read
        EXPECT_EQ(board.read("pcb/USERS"), c.users);
    }
}

TEST_F(PcboardVisit, NodesOfANetworkedBoardEachWriteTheirOwnBatchFile) {
    // Nodes 2 and 3 of one board, each with its caller opening a door at once: each node's
    // batch file bears its number, so neither caller's door is the other's.
    board.write_menu(menu({door_one, {"doors/two.sh", "", "door two\n"}}));
    for (int n : {2, 3}) {
        std::string dir = "node" + std::to_string(n);
        board.write(dir + "/PCBOARD.SYS", pcbsys_file(144, n, "CALLER " + std::to_string(n)));
        board.write_pcboard_dat(
            {{29, "C:\\PCB\\USERS"}, {30, "C:\\PCB\\CALLER"}, {90, "-1"}, {91, std::to_string(n)}},
            dir);
    }
    std::vector<std::future<int>> runs;
    for (int n : {2, 3})
        runs.push_back(std::async(std::launch::async, [this, n] {
            return fixtures::run_visit(options({"PORTICO.CFG", "C:\\NODE" + std::to_string(n)}),
                                       std::to_string(n - 1) + "\r")
                .exit_code;
        }));
    EXPECT_EQ(runs[0].get(), 12);
    EXPECT_EQ(runs[1].get(), 13);
    EXPECT_EQ(board.read("DOOR2.BAT"), "door one\n");
    EXPECT_EQ(board.read("DOOR3.BAT"), "door two\n");
    EXPECT_FALSE(board.exists("DOOR.BAT"));
}

// Sixteen nodes at once, each serving its own caller of one USERS file and one caller log.
TEST_F(PcboardVisit, SixteenNodesShareUsersAndTheCallerLog) {
    constexpr int nodes = 16;
    for (int n = 1; n <= nodes; ++n) {
        std::string dir = "node" + std::to_string(n);
        board.write(dir + "/PCBOARD.SYS", pcbsys_file(144, n, "CALLER " + std::to_string(n)));
        board.write_pcboard_dat({{29, "C:\\PCB\\USERS"}, {30, "C:\\PCB\\CALLER"}}, dir);
    }
    std::vector<std::future<int>> runs;
    for (int n = 1; n <= nodes; ++n)
        runs.push_back(std::async(std::launch::async, [this, n] {
            fixtures::pty_console console(options({"PORTICO.CFG", "C:\\NODE" + std::to_string(n)}));
            console.wait_until(
                [&] {
                    return console.screen_text().find("Enter the Door to open") !=
                           std::string::npos;
                },
                60000);
            console.type("G\r");
            return console.wait_exit(60000);
        }));
    for (int n = 1; n <= nodes; ++n) EXPECT_EQ(runs[static_cast<std::size_t>(n - 1)].get(), 10 + n);
    for (int n = 1; n <= 20; ++n) {
        std::string rec = record(n);
        if (n <= nodes)
            EXPECT_NE(rec.substr(87, 6), "200101") << n;  // every caller's record updated
        else
            EXPECT_EQ(rec, user_record(n)) << n;  // every other record as it was
    }
    std::string log = board.read("pcb/CALLER");
    ASSERT_EQ(log.size() % 64, 0u);
    std::map<std::string, int> off_lines;
    for (std::size_t at = 0; at < log.size(); at += 64) {
        std::string line = log.substr(at, 64);
        ASSERT_EQ(line.substr(62), "\r\n") << at;
        std::size_t caller = line.find("CALLER ");
        if (caller != std::string::npos && line.find(" Off Thru Portico") != std::string::npos)
            ++off_lines[line.substr(caller, line.find(" Off") - caller)];
    }
    EXPECT_EQ(off_lines.size(), static_cast<std::size_t>(nodes));
    for (const auto& [caller, count] : off_lines) EXPECT_EQ(count, 1) << caller;
}

// The board's shared files go while the caller is at the prompt, as when it is unmounted
// under the node: the caller reads the fatal error, and the next start of the node writes
// what the visit could not.
TEST_F(PcboardVisit, BoardGoneUnderTheNodeIsWrittenAtItsNextStart) {
    dat({{29, "C:\\SHARED\\USERS"}, {30, "C:\\SHARED\\CALLER"}, {52, "COM1"}});
    board.write("shared/USERS", board.read("pcb/USERS"));
    board.write("shared/CALLER", "");
    std::string pcbsys = pcbsys_file(144, 5);
    const std::map<std::string, std::string> env = {{"XDG_STATE_HOME", board.at("state")}};
    {
        board.write("pcb/PCBOARD.SYS", pcbsys.replace(18, 5, "2400 "));
        fixtures::socket_caller caller(board.start({"PORTICO.CFG", "C:\\PCB"}, env), false);
        ASSERT_TRUE(caller.caller_sees("Enter the Door to open", 10000))
            << caller.screen().screen_text();
        ASSERT_EQ(std::rename(board.at("shared").c_str(), board.at("away").c_str()), 0);
        caller.type("G\r");
        EXPECT_TRUE(caller.caller_sees("Fatal Error!  Returning to system...", 20000))
            << caller.screen().screen_text();
        EXPECT_NE(caller.received().find("Can't open: C:\\SHARED\\USERS"), std::string::npos);
        caller.console_type("\r");
        EXPECT_EQ(caller.wait_exit(20000), 99);
    }
    EXPECT_FALSE(board.exists("shared"));  // no log made where the board was
    EXPECT_EQ(board.read("away/USERS"), board.read("pcb/USERS"));

    ASSERT_EQ(std::rename(board.at("away").c_str(), board.at("shared").c_str()), 0);
    board.write("pcb/PCBOARD.SYS", pcbsys_file(144, 5));
    EXPECT_EQ(fixtures::run_visit(board.start({"PORTICO.CFG", "C:\\PCB"}, env), "1\r").exit_code,
              15);
    const std::string log = board.read("shared/CALLER");
    ASSERT_EQ(log.size() % 64, 0u);
    EXPECT_NE(log.find("JOHN DOE Off Thru Portico"), std::string::npos) << log;
    EXPECT_NE(log.find("Can't open: C:\\SHARED\\USERS"), std::string::npos) << log;
    EXPECT_NE(log.find(" (board gone): "), std::string::npos) << log;
    EXPECT_NE(log.find(": user record written"), std::string::npos) << log;
    // The goodbye's record: this call's date, the rest as it was.
    const std::string rec = board.read("shared/USERS").substr(4 * record_size, record_size);
    EXPECT_NE(rec.substr(87, 6), "200101");
    EXPECT_EQ(rec.substr(0, 87), user_record(5).substr(0, 87));
}

// New files of replacements that killed nodes of this machine left are removed at the next
// start; those of a live writer, of another machine and of another name stay.
TEST_F(PcboardVisit, DeadWritersNewFilesAreRemovedAtStart) {
    pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    const std::string host = platform::machine_name();
    const std::string dead_one = ".portico-" + host + "-" + std::to_string(dead) + "-a1b2c3";
    const std::string live_one = ".portico-" + host + "-" + std::to_string(::getpid()) + "-a1b2c3";
    const std::string others[] = {
        live_one, ".portico-elsewhere-" + std::to_string(dead) + "-a1b2c3", ".portico-x1y2z3",
        ".portico-" + host + "-" + std::to_string(dead)};
    for (const std::string& dir : {std::string("."), std::string("pcb")}) {
        board.write(dir + "/" + dead_one, "half");
        for (const std::string& other : others) board.write(dir + "/" + other, "kept");
    }
    board.write("pcb/PCBOARD.SYS", pcbsys_file(144, 5));
    EXPECT_EQ(visit({"PORTICO.CFG", "C:\\PCB"}, "1\r"), 15);
    for (const std::string& dir : {std::string("."), std::string("pcb")}) {
        EXPECT_FALSE(board.exists(dir + "/" + dead_one)) << dir;
        for (const std::string& other : others)
            EXPECT_TRUE(board.exists(dir + "/" + other)) << other;
    }
}

}  // namespace
