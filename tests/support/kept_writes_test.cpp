// Write-backs kept on the node while the board is out of reach, and written at its next
// start: caller-log lines appended, a record written only over the record as it was read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "platform/dos/dos_files.h"
#include "platform/os/local_store.h"
#include "support/kept_writes.h"

using namespace support;

namespace {

class KeptWrites : public testing::Test {
  protected:
    void SetUp() override {
        ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
        fixtures::reset_modules();
        keep_for_node("3");
    }
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

    static std::span<const std::byte> bytes(const std::string& s) {
        return std::as_bytes(std::span<const char>(s.data(), s.size()));
    }
    std::size_t entries() const { return platform::files_in(kept_directory()).size(); }

    fixtures::temp_dir state, board;
};

TEST_F(KeptWrites, LinesKeptAreAppendedAtTheNextStartWithANote) {
    board.write("CALLER", std::string(62, 'a') + "\r\n");
    const std::string log = board.at("CALLER");
    EXPECT_TRUE(keep_log_line(log, std::string(62, 'b'), kept_reason::lock_not_had));
    EXPECT_TRUE(keep_log_line(log, std::string(62, 'c'), kept_reason::lock_not_had));
    EXPECT_EQ(entries(), 1u);  // one entry for the visit's lines
    EXPECT_EQ(kept_directory().substr(0, state.path().size()), state.path());

    std::vector<std::string> notes = write_kept();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].starts_with("Kept ")) << notes[0];
    EXPECT_TRUE(notes[0].ends_with(" (no lock): 2 lines now logged")) << notes[0];
    EXPECT_LE(notes[0].size(), 56u);  // an indented caller-log line holds it whole
    EXPECT_EQ(board.read("CALLER"), std::string(62, 'a') + "\r\n" + std::string(62, 'b') + "\r\n" +
                                        std::string(62, 'c') + "\r\n");
    EXPECT_EQ(entries(), 0u);
    EXPECT_TRUE(write_kept().empty());  // written once only
}

TEST_F(KeptWrites, ARecordIsWrittenOnlyOverTheRecordAsItWasRead) {
    struct record_case {
        const char* on_board;  // record 1 of two, when the node starts again
        const char* result;    // the note's end
        const char* after;
    };
    // Records that begin with blanks and a line end, as a blank-padded name may.
    const record_case cases[] = {
        {" \nol", "user record written", " \nnw"},
        {" \nnw", "user record written", " \nnw"},             // it got there before the node went
        {"else", "user record not written, changed", "else"},  // another visit came since
    };
    for (const record_case& c : cases) {
        SCOPED_TRACE(c.on_board);
        board.write("USERS", std::string("0000") + c.on_board);
        ASSERT_TRUE(keep_record(board.at("USERS"), 1, bytes(" \nol"), bytes(" \nnw")));
        std::vector<std::string> notes = write_kept();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_TRUE(notes[0].ends_with(c.result)) << notes[0];
        EXPECT_LE(notes[0].size(), 56u);
        EXPECT_EQ(board.read("USERS"), std::string("0000") + c.after);
        EXPECT_EQ(entries(), 0u);
    }
}

TEST_F(KeptWrites, WhatTheBoardStillCannotTakeStaysKept) {
    board.write("pcb/USERS", "0000old!");
    board.write("pcb/CALLER", "");
    const std::string users = board.at("pcb/USERS"), log = board.at("pcb/CALLER");
    // A log named in a directory that never was is no board gone.
    const std::string nowhere = board.at("never/CALLER");
    note_board_file(nowhere);
    platform::last_host_error = ENOENT;
    EXPECT_FALSE(write_back_lost(nowhere));
    note_board_file(users);
    note_board_file(log);
    EXPECT_FALSE(board_file_gone(log));
    // The board's directory goes, as an unmount takes it.
    ASSERT_EQ(std::rename(board.at("pcb").c_str(), board.at("away").c_str()), 0);
    EXPECT_TRUE(board_file_gone(log));
    EXPECT_TRUE(write_back_lost(users));
    ASSERT_TRUE(keep_log_line(log, std::string(62, 'x'), kept_reason::board_gone));
    ASSERT_TRUE(keep_record(users, 1, bytes("old!"), bytes("new!")));
    EXPECT_TRUE(write_kept().empty());
    EXPECT_EQ(entries(), 2u);
    EXPECT_FALSE(board.exists("pcb/CALLER"));  // no log made where the board was

    ASSERT_EQ(std::rename(board.at("away").c_str(), board.at("pcb").c_str()), 0);
    EXPECT_FALSE(board_file_gone(log));
    std::vector<std::string> notes = write_kept();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_TRUE(notes[0].ends_with(" (board gone): 1 line now logged")) << notes[0];
    EXPECT_TRUE(notes[1].ends_with("user record written")) << notes[1];
    EXPECT_EQ(board.read("pcb/CALLER"), std::string(62, 'x') + "\r\n");
    EXPECT_EQ(board.read("pcb/USERS"), "0000new!");
}

TEST_F(KeptWrites, EachNodeAndMachineKeepsItsOwn) {
    const std::string three = kept_directory();
    keep_for_node("12");
    EXPECT_NE(kept_directory(), three);
    EXPECT_TRUE(kept_directory().ends_with("-node12")) << kept_directory();
    keep_for_node("../..");  // a node name is no path
    EXPECT_TRUE(kept_directory().ends_with("-node0")) << kept_directory();
}

}  // namespace
