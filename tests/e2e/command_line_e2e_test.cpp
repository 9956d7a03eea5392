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
        {{"--version"}, 0, false, "portico 2.00\n"},
        {{}, 99, true, "Usage: portico CONFIG DROPFILE [LOCAL]\n"},
        {{"--no-such-option"}, 99, true, "Usage: portico CONFIG DROPFILE [LOCAL]\n"},
        {{"-x", "DOOR.SYS", "LOCAL"}, 99, true, "Usage: portico CONFIG DROPFILE [LOCAL]\n"},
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
                 {"--run-doors", "COMLINK", "PORTICO_IDLE", "DRIVE_X", "man portico"})
                EXPECT_NE(answered.find(named), std::string::npos) << named;
        }
    }
    EXPECT_FALSE(board.exists("$door.err"));  // none of them is a fatal error
}

TEST(CommandLine, FatalFileErrorNamesTheFileAndTheReasonOnStandardError) {
    fixtures::test_board board;
    board.write_door_sys({.port = "COM0:", .node = ""});
    // No key can end the pause for the operator: the run ends after its 15 seconds.
    answer a = run_on(board, {"NOSUCH.CFG", "DOOR.SYS", "LOCAL"}, 60);
    EXPECT_EQ(a.run.exit_code, 99);
    EXPECT_EQ(a.errors.substr(0, 29), "portico: Runtime error: 2 PC=") << a.errors;
    EXPECT_NE(a.errors.find("\nportico: NOSUCH.CFG: No such file or directory\n"),
              std::string::npos)
        << a.errors;
}

}  // namespace
