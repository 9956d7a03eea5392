// Every drop-file reader and writer, and USERS.SYS: a file read and written back by a
// visit that changed nothing comes back byte for byte, once the first trips have settled
// what its fields cannot hold; USERS.SYS comes back as read from the first time, but for
// its read mark. DOOR.SYS and CALLINFO.BBS give back the minutes left less the credit
// minutes they gave, so the trips after the first are of a file with no credit.
// DOOR32.SYS is only read: it stays as it was.
#include <array>
#include <string>

#include "caller/caller_state.h"
#include "fuzz_harness.h"
#include "visit/callinfo.h"
#include "visit/door32_sys.h"
#include "visit/door_sys.h"
#include "visit/sfdoors.h"
#include "visit/userinfo.h"
#include "visit/users_sys.h"
#include "visit/visit_start.h"

namespace {

struct drop_file {
    const char* name;
    void (*read)();
    void (*write)();
    std::size_t credit_line;  // from 1; 0: none
};
constexpr std::array<drop_file, 5> drop_files = {{
    {"DOOR.SYS", visit::read_door_sys, visit::write_door_sys, 42},
    {"SFDOORS.DAT", visit::read_sfdoors, visit::write_sfdoors, 0},
    {"CALLINFO.BBS", visit::read_callinfo, visit::write_callinfo, 16},
    {"USERINFO.DAT", visit::read_userinfo, visit::write_userinfo, 0},
    {"DOOR32.SYS", visit::read_door32_sys, nullptr, 0},
}};

// A file with line n made "0"; lines end in CR LF, CR or LF, each its own way, as the
// readers take them.
std::string without_credit(std::string text, std::size_t n) {
    if (n == 0) return text;
    std::size_t start = 0, line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        if (line == n) return text.replace(start, i - start, "0");
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
        ++line;
    }
    return text;
}

// The file read and written back by a visit that took no time; what was written.
std::string round_trip(const drop_file& f, std::string_view bytes) {
    fuzz::start_case({"PORTICO.CFG", f.name});
    fuzz::write_file(f.name, bytes);
    fuzz::run([&] {
        f.read();
        if (f.write) f.write();
    });
    return fuzz::read_file(f.name);
}

void users_sys(std::string_view bytes) {
    fuzz::start_case({"PORTICO.CFG", "PCB"});
    fuzz::write_file("PCB/PCBOARD.DAT", "PCBoard version 14.5\r\n");
    fuzz::write_file("PCB/USERS.SYS", bytes);
    visit::drop_path = "PCB";
    fuzz::run([] {
        visit::check_pcboard_version();
        if (visit::pcb_version == visit::pcboard_version::pcb_145)
            visit::write_users_sys("PCB\\USERS.SYS");
    });
    std::string expected(bytes);
    if (visit::pcb_version == visit::pcboard_version::pcb_145 && expected.size() > 39)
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
    if (!f.write) {
        if (round_trip(f, bytes) != bytes) fuzz::fail(std::string(f.name) + " changed by a read");
        return 0;
    }
    // The first trips settle what a file gives that its fields cannot hold (minutes left
    // that, with the time used, pass 16 bits); from then on a trip changes nothing.
    std::string settled = round_trip(f, without_credit(round_trip(f, bytes), f.credit_line));
    if (round_trip(f, settled) != settled)
        fuzz::fail(std::string(f.name) + " changed by a round trip");
    return 0;
}
