// The nodes of scripts/nfs-lab.sh and the check of what they left. One program with four
// commands, run on the lab's machines:
//   nfs_lab board BOARD NODES             the shared board, for NODES nodes
//   nfs_lab visits BOARD NODEDIR NODE COUNT SEED JOURNAL
//                                         COUNT visits of node NODE's caller, a tenth of
//                                         them killed with SIGKILL, each noted in JOURNAL
//   nfs_lab hold BOARD NODEDIR NODE SIGNALFILE JOURNAL
//                                         one visit whose caller waits at the prompt while
//                                         SIGNALFILE exists, then says goodbye
//   nfs_lab check BOARD NODES NODEDIRS JOURNAL...
//                                         every USERS record, caller-log line and node file
//                                         checked against the journals; the figures
// The callers are those of the end-to-end tests: the real binary on a socketpair, its
// screen rendered as the caller's terminal renders it.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/run_program.h"
#include "fixtures/socket_caller.h"
#include "fixtures/test_board.h"

namespace fs = std::filesystem;

namespace {

constexpr int first_user = 1;
constexpr int spare_users = 4;  // records no node uses, which must stay as they were
constexpr std::string_view door_text = "echo lab door\n";

std::string caller_name(int node) {
    char name[32];
    std::snprintf(name, sizeof name, "LAB NODE %02d", node);
    return name;
}

fixtures::user_fields lab_user(int node) {
    fixtures::user_fields u;
    u.name = caller_name(node);
    u.city = "LABTOWN " + std::to_string(node);
    u.last_date_on = "000101";  // long ago: the first goodbye sets today, minutes from 0
    u.fill = static_cast<char>('a' + node % 26);
    return u;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string today_yymmdd() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    char buf[8];
    std::strftime(buf, sizeof buf, "%y%m%d", &local);
    return buf;
}

int make_board(const fs::path& board, int nodes) {
    std::string users;
    for (int n = first_user; n <= nodes + spare_users; ++n)
        users += fixtures::user_record(lab_user(n));
    write_file(board / "USERS", users);
    write_file(board / "CALLER", "");
    // The node status file: every node with nobody on it.
    std::string status;
    for (int n = 1; n <= nodes; ++n) {
        std::string rec = " " + std::string(n < 10 ? " " : "") + std::to_string(n % 100);
        rec.resize(53, ' ');
        status += rec;
    }
    write_file(board / "NODES", status);
    const std::string b = board.string();
    write_file(board / "PORTICO.CFG", "BIOS\r\n" + b + "/TITLE\r\n" + b + "/MENU\r\n" + b +
                                          "/CLOSING\r\ndoor\r\n" + b + "/DOORS.LST\r\n");
    write_file(board / "TITLE", "the lab's title\r\n");
    write_file(board / "MENU", "1) the lab's door\r\n");
    write_file(board / "CLOSING", "the lab's closing screen\r\n");
    write_file(board / "DOORS.LST", b + "/DOOR1.SH\r\n");
    write_file(board / "DOOR1.SH", door_text);
    return 0;
}

// A node's own directory: PCBoard's system directory (PCBOARD.DAT naming the board's
// files by their Linux paths, PCBOARD.SYS) and the node's current directory.
void prepare_node(const fs::path& board, const fs::path& dir, int node) {
    const std::string b = board.string();
    if (!fs::exists(dir / "PCBOARD.DAT"))
        write_file(dir / "PCBOARD.DAT", fixtures::pcboard_dat({{29, b + "/USERS"},
                                                               {30, b + "/CALLER"},
                                                               {41, b + "/NODES"},
                                                               {52, "COM1"},
                                                               {91, std::to_string(node)}}));
    fixtures::pcbsys_caller c;
    c.user_number = static_cast<std::uint16_t>(node);
    c.name = caller_name(node);
    c.node = static_cast<std::uint8_t>(node);
    c.speed = "38400";  // a caller on the line, not at the console
    write_file(dir / "PCBOARD.SYS", fixtures::pcbsys_file(c));
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The caller waits for the menu's prompt, or for the program to end without one.
bool at_prompt(fixtures::socket_caller& caller, int timeout_ms) {
    auto shown = [&] {
        return caller.received().find("Enter the Door to open") != std::string::npos;
    };
    caller.wait_until([&] { return shown() || caller.has_exited(); }, timeout_ms);
    return shown();
}

void note_visit(std::ostream& out, int k, bool door, bool killed, int code, std::int64_t elapsed,
                bool prompt, const fixtures::socket_caller& caller) {
    const bool fatal = caller.received().find("Fatal Error!") != std::string::npos;
    out << k << ' ' << (door ? "door" : "goodbye") << ' ' << (killed ? "killed" : "whole") << ' '
        << code << ' ' << elapsed << ' ' << (prompt ? "prompt" : "noprompt") << ' '
        << (fatal ? "fatal" : "-") << std::endl;
}

fixtures::run_options node_run(const fs::path& board, const fs::path& dir) {
    fixtures::run_options o;
    o.args = {(board / "PORTICO.CFG").string(), dir.string()};
    o.cwd = dir.string();
    o.env["LOCALCON"] = "none";
    o.timeout_seconds = 600;
    return o;
}

int run_visits(const fs::path& board, const fs::path& dir, int node, int count, unsigned seed,
               const fs::path& journal) {
    std::mt19937 random(seed);
    std::ofstream out(journal, std::ios::app);
    for (int k = 1; k <= count; ++k) {
        prepare_node(board, dir, node);
        const bool door = random() % 2 == 0;
        // The last visit is never killed: its start clears what the one before left.
        const bool killed = k < count && random() % 10 == 0;
        const int kill_after_ms = static_cast<int>(random() % 2500);
        const std::int64_t start = now_ms();
        fixtures::socket_caller caller(node_run(board, dir), fixtures::caller_link::socket);
        int code = -1;
        bool prompt = false;
        if (killed) {
            caller.wait_until([] { return false; }, kill_after_ms);
            prompt = caller.caller_sees("Enter the Door to open", 0);
            if (prompt) caller.type(door ? "1\r" : "G\r");
            caller.wait_until([] { return false; }, kill_after_ms % 400);
            caller.send_signal(SIGKILL);
            caller.wait_exit(30000);
        } else {
            prompt = at_prompt(caller, 120000);
            if (prompt) caller.type(door ? "1\r" : "G\r");
            code = caller.wait_exit(300000);
        }
        note_visit(out, k, door, killed, code, now_ms() - start, prompt, caller);
        if (!killed && !prompt) {
            std::cerr << "node " << node << " visit " << k << ": no prompt; the caller saw:\n"
                      << caller.screen().screen_text() << '\n';
        }
    }
    return 0;
}

// One visit whose caller waits at the prompt until `signal` has come and gone (the board
// is taken away meanwhile), then says goodbye.
int hold_visit(const fs::path& board, const fs::path& dir, int node, const fs::path& signal,
               const fs::path& journal) {
    std::ofstream out(journal, std::ios::app);
    prepare_node(board, dir, node);
    const std::int64_t start = now_ms();
    fixtures::socket_caller caller(node_run(board, dir), fixtures::caller_link::socket);
    const bool prompt = at_prompt(caller, 120000);
    if (prompt) {
        write_file(signal, "");
        caller.wait_until([&] { return !fs::exists(signal); }, 120000);
        caller.type("G\r");
    }
    const int code = caller.wait_exit(300000);
    note_visit(out, 1, false, false, code, now_ms() - start, prompt, caller);
    std::cout << caller.screen().screen_text() << '\n';
    return 0;
}

struct visit_note {
    int node = 0, number = 0, code = 0;
    bool door = false, killed = false, prompt = false, fatal = false;
    bool written_later = false;  // its write-back was kept, and written at the next start
    std::int64_t elapsed = 0;
};

std::vector<visit_note> read_journal(const fs::path& p, int node) {
    std::vector<visit_note> notes;
    std::istringstream in(read_file(p));
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        visit_note v;
        std::string action, kind, prompt, fatal;
        l >> v.number >> action >> kind >> v.code >> v.elapsed >> prompt >> fatal;
        if (!l) continue;
        v.node = node;
        v.door = action == "door";
        v.killed = kind == "killed";
        v.prompt = prompt == "prompt";
        v.fatal = fatal == "fatal";
        notes.push_back(v);
    }
    return notes;
}

// The checks of one run. Lines and records may only be whole and as a node wrote them;
// every visit that ended by itself must have its lines, a killed one may or may not.
int check_board(const fs::path& board, int nodes, const fs::path& node_dirs,
                const std::vector<std::string>& journals) {
    int faults = 0;
    auto fault = [&](const std::string& what) {
        ++faults;
        std::cout << "FAULT: " << what << '\n';
    };
    std::vector<visit_note> visits;
    int kept_visits = 0;
    for (const std::string& j : journals) {
        // Journals are named node<N>.journal.
        const std::string stem = fs::path(j).stem().string();
        const int node = std::atoi(stem.c_str() + 4);
        std::vector<visit_note> notes = read_journal(j, node);
        // A visit that ended with the board gone kept its write-back, which the node's next
        // visit wrote: its lines must be there as a whole visit's are.
        for (std::size_t i = 0; i + 1 < notes.size(); ++i)
            if (notes[i].fatal && notes[i].prompt && !notes[i].killed) {
                notes[i].fatal = false;
                notes[i].written_later = true;
                ++kept_visits;
            }
        for (const visit_note& v : notes) visits.push_back(v);
    }

    // The caller log: 64-byte lines, each whole.
    const std::string log = read_file(board / "CALLER");
    std::map<int, int> off_lines;
    int door_lines = 0, lines = 0, torn = 0;
    if (log.size() % 64 != 0) fault("caller log of " + std::to_string(log.size()) + " bytes");
    for (std::size_t at = 0; at + 64 <= log.size(); at += 64) {
        const std::string line = log.substr(at, 64);
        ++lines;
        const bool printable = std::all_of(line.begin(), line.begin() + 62, [](char c) {
            return static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127;
        });
        if (line.substr(62) != "\r\n" || !printable) {
            ++torn;
            fault("torn caller-log line at " + std::to_string(at));
            continue;
        }
        if (line.find("Opened DOOR (") != std::string::npos) ++door_lines;
        std::size_t name = line.find("LAB NODE ");
        if (name != std::string::npos && line.find(" Off Thru Portico") != std::string::npos)
            ++off_lines[std::atoi(line.c_str() + name + 9)];
    }

    int lost = 0, doors_whole = 0, doors_killed = 0, visits_over_10s = 0, killed = 0;
    std::int64_t longest = 0;
    std::map<int, int> goodbyes_whole, goodbyes_killed;
    for (const visit_note& v : visits) {
        if (v.killed) {
            ++killed;
            (v.door ? doors_killed : goodbyes_killed[v.node])++;
            continue;
        }
        if (v.fatal || !v.prompt) continue;  // counted by the cases that expect them
        (v.door ? doors_whole : goodbyes_whole[v.node])++;
        if (v.written_later) continue;  // its caller waited while the board went away
        longest = std::max(longest, v.elapsed);
        if (v.elapsed > 10000) ++visits_over_10s;
        const int level = fixtures::user_fields{}.security;
        if (v.code != level)
            fault("node " + std::to_string(v.node) + " visit " + std::to_string(v.number) +
                  " ended with " + std::to_string(v.code));
    }
    if (door_lines < doors_whole || door_lines > doors_whole + doors_killed) {
        lost += std::max(0, doors_whole - door_lines);
        fault(std::to_string(door_lines) + " \"Opened DOOR\" lines for " +
              std::to_string(doors_whole) + " doors opened (and " + std::to_string(doors_killed) +
              " killed)");
    }
    for (int n = 1; n <= nodes; ++n) {
        const int found = off_lines[n];
        if (found < goodbyes_whole[n] || found > goodbyes_whole[n] + goodbyes_killed[n]) {
            lost += std::max(0, goodbyes_whole[n] - found);
            fault("node " + std::to_string(n) + ": " + std::to_string(found) +
                  " \"Off Thru Portico\" lines for " + std::to_string(goodbyes_whole[n]) +
                  " goodbyes (and " + std::to_string(goodbyes_killed[n]) + " killed)");
        }
    }

    // USERS: every byte as it was but what a log-off writes, and today's date on the
    // record of every node that said goodbye.
    const std::string users = read_file(board / "USERS");
    const std::size_t record_size = sizeof(caller::user_rec);
    int records = 0, damaged = 0;
    if (users.size() != record_size * static_cast<std::size_t>(nodes + spare_users))
        fault("USERS of " + std::to_string(users.size()) + " bytes");
    for (int n = first_user; n <= nodes + spare_users; ++n) {
        const std::size_t at = static_cast<std::size_t>(n - 1) * record_size;
        if (at + record_size > users.size()) break;
        ++records;
        caller::user_rec now, was;
        std::memcpy(&now, users.data() + at, record_size);
        const std::string original = fixtures::user_record(lab_user(n));
        std::memcpy(&was, original.data(), record_size);
        const bool used = n <= nodes && goodbyes_whole[n] + goodbyes_killed[n] > 0;
        if (used) {
            // The fields a log-off writes; everything else must be as it was.
            was.last_date_on = now.last_date_on;
            was.last_time_on = now.last_time_on;
            was.minutes_today = now.minutes_today;
            const std::string date(now.last_date_on.data(), 6);
            if (goodbyes_whole[n] > 0 &&
                (date != today_yymmdd() || now.minutes_today < goodbyes_whole[n]))
                fault("user record " + std::to_string(n) + " misses a log-off: " + date + ", " +
                      std::to_string(now.minutes_today) + " minutes for " +
                      std::to_string(goodbyes_whole[n]) + " goodbyes");
        }
        if (std::memcmp(&now, &was, record_size) != 0) {
            ++damaged;
            fault("user record " + std::to_string(n) + " damaged");
        }
    }

    // The nodes' files: PCBOARD.SYS whole, the batch file the door's, no new file of a
    // replacement left anywhere.
    int node_files = 0;
    for (int n = 1; n <= nodes; ++n) {
        const fs::path dir = node_dirs / ("node" + std::to_string(n));
        if (!fs::exists(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            ++node_files;
            if (name.starts_with(".portico-")) fault("left behind: " + e.path().string());
            if (name == "PCBOARD.SYS" && fs::file_size(e.path()) != sizeof(caller::pcbsys_rec))
                fault(e.path().string() + " of " + std::to_string(fs::file_size(e.path())));
            if (name == "DOOR.BAT" && read_file(e.path()) != door_text)
                fault(e.path().string() + " is not the door's batch file");
        }
    }
    for (const auto& e : fs::directory_iterator(board))
        if (e.path().filename().string().starts_with(".portico-"))
            fault("left behind: " + e.path().string());

    std::cout << "visits " << visits.size() << ", killed " << killed;
    if (kept_visits) std::cout << ", " << kept_visits << " written back at the next start";
    std::cout << "; caller log " << lines << " lines, " << torn << " torn, " << lost
              << " lost; USERS " << records << " records, " << damaged << " damaged; node files "
              << node_files << "; longest visit " << longest << " ms, " << visits_over_10s
              << " over 10 s\n";
    return faults == 0 ? 0 : 1;
}

int usage() {
    std::cerr << "usage: nfs_lab board BOARD NODES\n"
                 "       nfs_lab visits BOARD NODEDIR NODE COUNT SEED JOURNAL\n"
                 "       nfs_lab hold BOARD NODEDIR NODE SIGNALFILE JOURNAL\n"
                 "       nfs_lab check BOARD NODES NODEDIRS JOURNAL...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 3 && a[0] == "board") return make_board(a[1], std::stoi(a[2]));
    if (a.size() == 7 && a[0] == "visits")
        return run_visits(a[1], a[2], std::stoi(a[3]), std::stoi(a[4]),
                          static_cast<unsigned>(std::stoul(a[5])), a[6]);
    if (a.size() == 6 && a[0] == "hold") return hold_visit(a[1], a[2], std::stoi(a[3]), a[4], a[5]);
    if (a.size() >= 5 && a[0] == "check")
        return check_board(a[1], std::stoi(a[2]), a[3], {a.begin() + 4, a.end()});
    return usage();
}
