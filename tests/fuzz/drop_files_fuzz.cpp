// Every drop-file reader and writer, and USERS.SYS: a file read and written back, then
// read and written back again, comes back byte for byte the second time (what a visit
// that changed nothing writes is what it read); USERS.SYS comes back as read from the
// first time, but for its read mark. DOOR.SYS and CALLINFO.BBS give back the minutes left
// less the credit minutes they gave, so the second trip is of a file with no credit.
#include <array>
#include <string>

#include "caller/caller_state.h"
#include "fuzz_harness.h"
#include "menu/callinfo.h"
#include "menu/door_sys.h"
#include "menu/sfdoors.h"
#include "menu/startup.h"
#include "menu/userinfo.h"
#include "menu/users_sys.h"

namespace {

struct drop_file {
    const char* name;
    void (*read)();
    void (*write)();
    std::size_t credit_line;  // from 1; 0: none
};
constexpr std::array<drop_file, 4> drop_files = {{
    {"DOOR.SYS", menu::read_door_sys, menu::write_door_sys, 42},
    {"SFDOORS.DAT", menu::read_sfdoors, menu::write_sfdoors, 0},
    {"CALLINFO.BBS", menu::read_callinfo, menu::write_callinfo, 16},
    {"USERINFO.DAT", menu::read_userinfo, menu::write_userinfo, 0},
}};

// A written file (every line with the same end) with line n made "0".
std::string without_credit(std::string text, std::size_t n) {
    if (n == 0) return text;
    // The first line's end is every line's.
    std::size_t first = text.find_first_of("\r\n");
    if (first == std::string::npos) return text;
    std::string end = text.compare(first, 2, "\r\n") == 0 ? "\r\n" : text.substr(first, 1);
    std::size_t start = 0;
    for (std::size_t line = 1; line < n; ++line) {
        std::size_t at = text.find(end, start);
        if (at == std::string::npos) return text;
        start = at + end.size();
    }
    std::size_t stop = text.find(end, start);
    if (stop == std::string::npos) return text;
    return text.replace(start, stop - start, "0");
}

// The file read and written back by a visit that took no time; what was written.
std::string round_trip(const drop_file& f, std::string_view bytes) {
    fuzz::start_case({"PORTICO.CFG", f.name});
    fuzz::write_file(f.name, bytes);
    fuzz::run([&] {
        f.read();
        f.write();
    });
    return fuzz::read_file(f.name);
}

void users_sys(std::string_view bytes) {
    fuzz::start_case({"PORTICO.CFG", "PCB"});
    fuzz::write_file("PCB/PCBOARD.DAT", "PCBoard version 14.5\r\n");
    fuzz::write_file("PCB/USERS.SYS", bytes);
    menu::drop_path = "PCB";
    fuzz::run([] {
        menu::check_pcboard_version();
        if (menu::pcb_version == menu::pcboard_version::pcb_145)
            menu::write_users_sys("PCB\\USERS.SYS");
    });
    std::string expected(bytes);
    if (menu::pcb_version == menu::pcboard_version::pcb_145 && expected.size() > 39)
        expected[39] = 1;
    if (fuzz::read_file("PCB/USERS.SYS") != expected) fuzz::fail("USERS.SYS not carried through");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view bytes = fuzz::bytes_of(data + 1, size - 1);
    std::size_t kind = data[0] % (drop_files.size() + 1);
    if (kind == drop_files.size()) {
        users_sys(bytes);
        return 0;
    }
    const drop_file& f = drop_files[kind];
    std::string once = without_credit(round_trip(f, bytes), f.credit_line);
    std::string twice = round_trip(f, once);
    if (once != twice) fuzz::fail(std::string(f.name) + " changed on a second round trip");
    return 0;
}
