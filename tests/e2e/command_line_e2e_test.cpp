// The command line's answers that need no caller, given at once, and the file a fatal
// error concerns named for the sysop on standard error.
#include <gtest/gtest.h>

#include "fixtures/run_program.h"
#include "fixtures/test_board.h"

namespace {

struct answer {
    fixtures::run_result run;  // its output: standard output alone
    std::string errors;        // standard error
};

answer run_on(const fixtures::test_board& board, std::vector<std::string> args,
              int timeout_seconds) {
    fixtures::run_options o = board.start(std::move(args));
    o.timeout_seconds = timeout_seconds;
    o.stderr_path = board.at("stderr.txt");
    answer a{fixtures::run_portico(o), ""};
    a.errors = board.read("stderr.txt");
    return a;
}

TEST(CommandLine, UsageAndVersionComeAtOnce) {
    struct answer_case {
        std::vector<std::string> args;
        int exit_code;
        bool usage_on_stderr;  // else the answer is on standard output
        std::string answer;
    };
    const answer_case cases[] = {
        {{"--help"}, 0, false, "Usage: portico CONFIG DROPFILE [LOCAL]\n"},
        {{"-h"}, 0, false, "Usage: portico CONFIG DROPFILE [LOCAL]\n"},
        {{"--version"}, 0, false, "portico 2.00 (" PORTICO_BUILD_TYPE " build)\n"},
        {{}, 99, true, "Usage: portico CONFIG DROPFILE [LOCAL]\n"},
        {{"--run-doors", "PORTICO.CFG"}, 99, true, "Usage: portico CONFIG DROPFILE [LOCAL]\n"},
        {{"--run-doors", "A", "B", "LOCAL", "D"},
         99,
         true,
         "Usage: portico CONFIG DROPFILE [LOCAL]\n"},
    };
    fixtures::test_board board;
    for (const answer_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // Far less than the fatal path's 15-second pause, which has no caller to wait for.
        answer a = run_on(board, c.args, 5);
        ASSERT_FALSE(a.run.timed_out);
        EXPECT_EQ(a.run.exit_code, c.exit_code);
        const std::string& answered = c.usage_on_stderr ? a.errors : a.run.output;
        EXPECT_EQ(c.usage_on_stderr ? a.run.output : a.errors, "");  // all on the one stream
        EXPECT_EQ(answered.substr(0, c.answer.size()), c.answer) << answered;
        if (c.answer.starts_with("Usage")) {
            for (std::string_view named :
                 {"--run-doors", "COMLINK", "PORTICO_IDLE", "DRIVE_X", "man portico", "DOOR32.SYS"})
                EXPECT_NE(answered.find(named), std::string::npos) << named;
        }
    }
    EXPECT_FALSE(board.exists("$door.err"));  // none of them is a fatal error
}

// A mistyped option, or one behind the visit's arguments (where it would be taken for the
// exit mode), is named on standard error with the option meant, in place of the usage.
TEST(CommandLine, MistakeIsNamedWithTheOptionMeant) {
    struct mistake_case {
        std::vector<std::string> args;
        std::string said;
    };
    const mistake_case cases[] = {
        {{"--run-door", "PORTICO.CFG", "DOOR.SYS"},
         "unknown option '--run-door' (did you mean '--run-doors'?)"},
        {{"-run-doors", "PORTICO.CFG", "DOOR.SYS"},
         "unknown option '-run-doors' (did you mean '--run-doors'?)"},
        {{"--atach"}, "unknown option '--atach' (did you mean '--attach'?)"},
        {{"--verison"}, "unknown option '--verison' (did you mean '--version'?)"},
        {{"--no-such-option"}, "unknown option '--no-such-option'"},
        {{"-x", "DOOR.SYS", "LOCAL"}, "unknown option '-x'"},
        {{"PORTICO.CFG", "DOOR.SYS", "--run-doors"},
         "the option '--run-doors' must come first, before CONFIG and DROPFILE"},
        {{"--run-doors", "PORTICO.CFG", "DOOR.SYS", "--local"}, "unknown option '--local'"},
    };
    fixtures::test_board board;
    board.write_menu();
    board.write_door_sys({.port = "COM0:", .node = ""});
    for (const mistake_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        answer a = run_on(board, c.args, 5);
        ASSERT_FALSE(a.run.timed_out);
        EXPECT_EQ(a.run.exit_code, 99);
        EXPECT_EQ(a.errors, "portico: " + c.said + "\nTry 'portico --help' for the usage.\n");
        EXPECT_EQ(a.run.output, "");
    }
    EXPECT_FALSE(board.exists("DOOR.BAT"));  // no visit began
    EXPECT_FALSE(board.exists("$door.err"));
}

// A second argument of no kind Portico reads (another host's drop file, the node directory
// in place of its drop file, a name that does not exist) is refused with the drop files
// Portico reads, not taken for a PCBoard directory whose PCBOARD.SYS is missing.
TEST(CommandLine, SecondArgumentOfNoKnownHostListsTheDropFiles) {
    fixtures::test_board board;
    board.write_menu();
    board.write("DORINFO1.DEF", "BBS\r\n");
    board.write("node1/DOOR32.SYS", "2\r\n");
    board.write("pcboard/PCBOARD.DAT", "");
    struct host_case {
        std::string argument;
        std::string why;
    };
    const host_case cases[] = {
        {"DORINFO1.DEF", "a file of no kind read here"},
        {"node1", "holds no PCBOARD.SYS or PCBOARD.DAT"},
        {"/no/such/node", "does not exist"},
    };
    const std::string listed =
        "Not a drop file Portico reads (DOOR32.SYS, DOOR.SYS, SFDOORS.DAT, CALLINFO.BBS, "
        "USERINFO.DAT) nor a PCBoard directory: ";
    for (const host_case& c : cases) {
        SCOPED_TRACE(c.argument);
        answer a = run_on(board, {"--run-doors", "PORTICO.CFG", c.argument}, 10);
        EXPECT_EQ(a.run.exit_code, 99);
        const std::string full = c.argument.starts_with('/')
                                     ? c.argument
                                     : c.argument + " (" + board.at(c.argument) +
                                           ", in the working directory " + board.path() + ")";
        EXPECT_EQ(a.errors,
                  "portico: " + listed + c.argument + "\nportico: " + full + ": " + c.why + "\n");
        EXPECT_EQ(a.run.output.find("PCBOARD.SYS"), std::string::npos) << a.run.output;
    }
    // A directory with PCBoard's files is one, whatever else it lacks.
    answer a = run_on(board, {"PORTICO.CFG", "pcboard", "LOCAL"}, 30);
    EXPECT_EQ(a.errors.find("Not a drop file"), std::string::npos) << a.errors;
}

TEST(CommandLine, FatalFileErrorNamesTheFileAndTheReasonOnStandardError) {
    fixtures::test_board board;
    board.write_door_sys({.port = "COM0:", .node = ""});
    // No key can end the pause for the operator: the run ends after its 15 seconds.
    answer a = run_on(board, {"NOSUCH.CFG", "DOOR.SYS", "LOCAL"}, 60);
    EXPECT_EQ(a.run.exit_code, 99);
    EXPECT_EQ(a.errors.substr(0, 29), "portico: Runtime error: 2 PC=") << a.errors;
    EXPECT_NE(a.errors.find("\nportico: NOSUCH.CFG (" + board.at("NOSUCH.CFG") +
                            ", in the working directory " + board.path() +
                            "): No such file or directory\n"),
              std::string::npos)
        << a.errors;
}

}  // namespace
