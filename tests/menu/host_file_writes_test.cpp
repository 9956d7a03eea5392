// Every file the program writes back for the host is written whole or not at all: a disk
// that fills (here a file-size limit of a few bytes) leaves the host's file byte for byte
// as it was, with the failure reported; a write that succeeds keeps the file's mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "caller/caller_state.h"
#include "caller/pcbsys_exchange.h"
#include "fixtures/drop_file_samples.h"
#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "menu/door_menu.h"
#include "menu/menu_config.h"
#include "menu/startup.h"
#include "platform/os/clock.h"
#include "visit/callinfo.h"
#include "visit/door_sys.h"
#include "visit/sfdoors.h"
#include "visit/userinfo.h"
#include "visit/users_sys.h"
#include "visit/visit_start.h"

using fixtures::joined;

namespace {

std::string door_sys_file() {
    fixtures::lines l(52, "");
    for (std::size_t i = 0; i < l.size(); ++i) l[i] = "LINE " + std::to_string(i + 1);
    l[0] = "COM1:";
    l[14] = "50";
    l[18] = "45";
    return joined(l);
}

std::string users_sys_file() {
    std::string bytes(40, '\0');
    bytes[6] = 10;  // a fixed block of 10 bytes, and 6 bytes behind it
    return bytes + "0123456789" + "behind";
}

std::string pcbsys_file() {
    std::string bytes(144, 'x');
    bytes.replace(18, 5, "2400 ");
    bytes[23] = 1;
    bytes[24] = 0;
    bytes.replace(84, 25, "JOHN DOE                 ");
    return bytes;
}

// The writer's result: whether it said that the write failed.
int users_sys_result = 0;

struct host_file {
    std::string name;               // in the scratch directory
    std::string bytes;              // as the host wrote it
    std::vector<std::string> args;  // the command line, its second argument in the directory
    void (*read)();
    void (*write)();
    bool (*failure_reported)();
    bool fatal = false;  // a failed write ends the program (the Parts' rule for PCBOARD.SYS)
};

bool drop_file_failed() { return visit::io_status == 101; }

const std::vector<host_file>& host_files() {
    static const std::vector<host_file> files = {
        {"DOOR.SYS",
         door_sys_file(),
         {"PORTICO.CFG", "DOOR.SYS"},
         visit::read_door_sys,
         visit::write_door_sys,
         drop_file_failed},
        {"SFDOORS.DAT",
         joined(samples::sfdoors()),
         {"PORTICO.CFG", "SFDOORS.DAT"},
         visit::read_sfdoors,
         visit::write_sfdoors,
         drop_file_failed},
        {"CALLINFO.BBS",
         joined(samples::callinfo()),
         {"PORTICO.CFG", "CALLINFO.BBS"},
         visit::read_callinfo,
         visit::write_callinfo,
         drop_file_failed},
        {"USERINFO.DAT",
         joined(samples::userinfo()),
         {"PORTICO.CFG", "USERINFO.DAT"},
         visit::read_userinfo,
         visit::write_userinfo,
         drop_file_failed},
        {"pcb/USERS.SYS",
         users_sys_file(),
         {"PORTICO.CFG", "./pcb"},
         [] {
             visit::drop_path = "PCB";
             visit::check_pcboard_version();
             ASSERT_EQ(visit::pcb_version, visit::pcboard_version::pcb_145);
         },
         [] { users_sys_result = visit::write_users_sys("PCB\\USERS.SYS"); },
         [] { return users_sys_result == 101; }},
        {"pcb/PCBOARD.SYS",
         pcbsys_file(),
         {"PORTICO.CFG", "./pcb"},
         caller::load_pcbsys,
         caller::save_pcbsys,
         nullptr,
         true},
        {"DOOR.BAT",
         "the host's own batch file\r\n",
         {"PORTICO.CFG", "DOOR.SYS"},
         [] {
             menu::door_list = "DOORS.LST";
             menu::host_batch = "DOOR.BAT";
             menu::door_choice = 1;
             menu::menu_done = true;  // as the menu loop sets it before the launch
         },
         menu::try_door,
         [] { return !menu::menu_done; }},
    };
    return files;
}

class HostFileWrites : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        dir.write("pcb/PCBOARD.DAT", "PCBoard version 14.5\r\n");
        dir.write("DOORS.LST", "DOOR1.BAT\r\n");
        dir.write("DOOR1.BAT", "the door's batch file, longer than the limit\r\n");
        ::chmod("DOOR1.BAT", 0640);
    }
    void TearDown() override {
        ASSERT_EQ(::chdir("/"), 0);
        platform::use_real_clock();
    }
    void prepare(const host_file& f) {
        dir.write(f.name, f.bytes);
        ASSERT_EQ(::chmod(dir.at(f.name).c_str(), 0640), 0);
        fixtures::reset_modules(f.args);
        fixtures::start_visit(45);
        caller::user.security = 50;
        f.read();
    }
    // Names in the file's directory that the write-back left besides the file.
    std::vector<std::string> strays(const host_file& f) {
        std::vector<std::string> left;
        auto folder = std::filesystem::path(dir.at(f.name)).parent_path();
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename().string().rfind(".portico", 0) == 0)
                left.push_back(e.path().filename().string());
        return left;
    }

    fixtures::temp_dir dir;
};

void with_file_size_limit(rlim_t bytes, void (*write)()) {
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = bytes;
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    write();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, SIG_DFL);
}

TEST_F(HostFileWrites, FullDiskLeavesTheHostsFileAsItWas) {
    for (const host_file& f : host_files()) {
        SCOPED_TRACE(f.name);
        prepare(f);
        if (f.fatal) {
            EXPECT_EXIT(with_file_size_limit(5, f.write), testing::ExitedWithCode(99), "");
        } else {
            std::string console = fixtures::stdout_of([&] { with_file_size_limit(5, f.write); });
            EXPECT_TRUE(f.failure_reported());
            if (f.name != "DOOR.BAT") {  // the launch says so to the caller instead
                EXPECT_NE(console.find("] during [WRITE]"), std::string::npos) << console;
            }
        }
        EXPECT_EQ(dir.read(f.name), f.bytes);
        EXPECT_TRUE(strays(f).empty());
    }
}

TEST_F(HostFileWrites, WriteThatSucceedsKeepsTheMode) {
    for (const host_file& f : host_files()) {
        SCOPED_TRACE(f.name);
        prepare(f);
        f.write();
        if (f.failure_reported) {
            EXPECT_FALSE(f.failure_reported());
        }
        struct stat st {};
        ASSERT_EQ(::stat(dir.at(f.name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_TRUE(strays(f).empty());
    }
}

TEST_F(HostFileWrites, ReadOnlyFileIsNotReplaced) {
    for (const host_file& f : host_files()) {
        if (f.fatal || f.name == "DOOR.BAT") continue;  // the launch's create is checked
        SCOPED_TRACE(f.name);
        prepare(f);
        ASSERT_EQ(::chmod(dir.at(f.name).c_str(), 0444), 0);
        std::string console = fixtures::stdout_of(f.write);
        EXPECT_NE(console.find("DOS error [ACCESS DENIED]"), std::string::npos) << console;
        EXPECT_EQ(dir.read(f.name), f.bytes);
        EXPECT_EQ(f.name == "pcb/USERS.SYS" ? users_sys_result : visit::io_status, 5);
        EXPECT_TRUE(strays(f).empty());
    }
}

}  // namespace
