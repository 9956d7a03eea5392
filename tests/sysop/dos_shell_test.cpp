// F5: the sysop's command interpreter, and the visit going on after it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "caller/caller_state.h"
#include "fixtures/sysop_visit.h"
#include "fixtures/temp_dir.h"
#include "platform/os/process.h"
#include "platform/os/signals.h"
#include "platform/pc/pc_screen.h"
#include "support/strings.h"
#include "sysop/dos_shell.h"
#include "sysop/function_keys.h"
#include "term/local_screen.h"
#include "term/output.h"

using namespace caller;

namespace {

// Puts small shell scripts in the place of the command interpreter and checks what dos_shell
// leaves behind: marker files, the caller's text, the sysop's screen, the log and the current
// directory. The first test goes through sysop_key, the others call dos_shell directly. The
// scripts write under $PWD, so their results land in dir because the program stands there when the
// shell starts.
constexpr std::uint8_t f5 = 0x3F;

class DosShell : public fixtures::sysop_visit {
  protected:
    void SetUp() override {
        sysop_visit::SetUp();
        // Taken after the base SetUp, when the current directory is already dir; dos_shell has to
        // return here.
        start_dir = platform::current_directory();
        program_name = "Portico";
    }
    // A shell script as the sysop's command interpreter.
    std::string script(std::string_view name, std::string_view body) {
        // The #! line lets the file be executed directly, which also needs the execute bits set
        // next.
        dir.write(name, "#!/bin/sh\n" + std::string(body));
        ::chmod(dir.at(name).c_str(), 0755);
        return dir.at(name);
    }
};

TEST_F(DosShell, RunsTheShellAndComesBackToTheVisit) {
    comspec = script("shell.sh", "echo ran > \"$PWD/MARKER\"\n");
    term::local_keys = "typed ahead";
    // Captures the local screen apart from the caller's text, so that the EXIT hint can be
    // required in one and be absent from the other.
    std::string local = fixtures::stdout_of([] { sysop::sysop_key(f5); });
    EXPECT_EQ(dir.read("MARKER"), "ran\n");
    // The caller sees both messages; only the sysop is told how to come back.
    EXPECT_EQ(
        keys->shown(),
        "\r\n\r\nSysop exited to DOS at 12:00\r\n\r\n\r\nSysop back from DOS at 12:00\r\n\r\n");
    EXPECT_NE(local.find("\r\nType EXIT to return to Portico\r\n"), std::string::npos) << local;
    // Each entry is 64 bytes: six blanks and the text padded to 62, then CR LF.
    EXPECT_EQ(dir.read("CALLER.LOG"),
              support::pad_to("      Sysop exited to DOS at 12:00", 62) + "\r\n" +
                  support::pad_to("      Sysop back from DOS at 12:00", 62) + "\r\n");
    EXPECT_EQ(term::line_count, term::line_count_aborted);  // what was showing draws again
    EXPECT_TRUE(term::local_keys.empty());
    EXPECT_EQ(platform::window_y2, term::text_rows);  // the status rows are back
    EXPECT_FALSE(end_requested);
}

TEST_F(DosShell, ShellFromShellWhenNoComspecAndNoneAtAll) {
    comspec.clear();
    const std::string saved_shell = platform::get_env("SHELL");
    ::setenv("SHELL", script("sh.sh", "touch \"$PWD/FROM-SHELL\"\n").c_str(), 1);
    sysop::dos_shell();
    EXPECT_TRUE(dir.exists("FROM-SHELL"));
    // A shell that cannot be started: straight back, with both messages.
    for (const char* missing : {"", "/no/such/shell"}) {
        SCOPED_TRACE(missing);
        ::unsetenv("SHELL");
        comspec = missing;
        // Drops the text shown so far, so that the searches below see this round's messages only.
        keys->shown();
        sysop::dos_shell();
        std::string shown = keys->shown();
        EXPECT_NE(shown.find("Sysop exited to DOS"), std::string::npos);
        EXPECT_NE(shown.find("Sysop back from DOS"), std::string::npos);
    }
    ::setenv("SHELL", saved_shell.c_str(), 1);
}

TEST_F(DosShell, TheShellGetsTheBreakKeysBack) {
    platform::ignore_break();  // as the program runs
    // An ignored signal stays ignored across exec, so the script reads its own mask ($$ is its
    // process id) to show what it inherited.
    comspec = script("shell.sh", "grep SigIgn /proc/$$/status > \"$PWD/IGNORED\"\n");
    sysop::dos_shell();
    std::string status = dir.read("IGNORED");
    ASSERT_EQ(status.substr(0, 7), "SigIgn:") << status;
    // The mask is hexadecimal with signal n at bit n - 1: SIGINT, 2, is 0x2 and SIGPIPE, 13, is
    // 0x1000.
    unsigned long long ignored = std::strtoull(status.substr(7).c_str(), nullptr, 16);
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE}) EXPECT_EQ(ignored & (1ull << (sig - 1)), 0u) << sig;
    // Signal settings belong to the whole process and would otherwise carry over into later tests.
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE}) std::signal(sig, SIG_DFL);
}

TEST_F(DosShell, BackInTheStartDirectory) {
    // A failing exit code from the shell must not keep the visit from going on.
    comspec = script("shell.sh", "exit 3\n");
    fixtures::temp_dir elsewhere;
    ASSERT_EQ(::chdir(elsewhere.path().c_str()), 0);
    sysop::dos_shell();
    EXPECT_EQ(platform::current_directory(), dir.path());
    // A start directory that has gone is a run-time error.
    start_dir = dir.at("gone");
    // EXPECT_EXIT runs the call in a child process, so the exit with 99 leaves this test running
    // to read the error file.
    EXPECT_EXIT(sysop::dos_shell(), testing::ExitedWithCode(99), "");
    EXPECT_NE(dir.read("$door.err").find("Runtime error: 2 PC="), std::string::npos);
}

}  // namespace
