// The sysop's function keys, by scan code and as the local keyboard delivers them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "caller/pcbsys_exchange.h"
#include "caller/time_accounting.h"
#include "fixtures/module_state.h"
#include "fixtures/sysop_visit.h"
#include "platform/console/keyboard.h"
#include "platform/os/process.h"
#include "platform/pc/scan_codes.h"
#include "support/capture.h"
#include "support/dos_memory.h"
#include "support/strings.h"
#include "sysop/function_keys.h"
#include "sysop/status_line.h"
#include "term/key_input.h"
#include "term/output.h"
#include "term/visit_warnings.h"

using namespace caller;
using sysop::sysop_key;

namespace {

using namespace platform::scan;

// Presses the sysop's keys one at a time and checks the shared visit state they change. All tests
// but the last hand scan codes straight to sysop_key, then look at the globals, the caller's text,
// the local screen or files in dir. The last sends raw terminal sequences instead, so that
// output_text and get_key have to notice the keys themselves. The state is global and lasts from
// press to press within a test: some tables set it afresh for each row, others build on the row
// before.
std::string log_entry(std::string_view text) {
    return support::pad_to("      " + std::string(text), 62) + "\r\n";
}

using FunctionKeys = fixtures::sysop_visit;

TEST_F(FunctionKeys, FlagKeysToggle) {
    struct toggle_case {
        std::string name;
        std::uint8_t scan;
        flag_field* field;
        flag_field before, after;
    };
    // The names give the state before the key: "F3 on" starts at {'-', '1'}, which is on, and ends
    // off. Off is written as {' ', '0'}, but {'0', '0'} counts as off too and also turns to {'-',
    // '1'}.
    const toggle_case cases[] = {
        {"F3 on", f3, &pcbsys.printer_flag, {'-', '1'}, {' ', '0'}},
        {"F3 off", f3, &pcbsys.printer_flag, {' ', '0'}, {'-', '1'}},
        {"F3 foreign off", f3, &pcbsys.printer_flag, {'0', '0'}, {'-', '1'}},
        {"F4 on", f4, &pcbsys.page_bell_flag, {'-', '1'}, {' ', '0'}},
        {"F4 off", f4, &pcbsys.page_bell_flag, {'0', '0'}, {'-', '1'}},
        {"F7 on", f7, &pcbsys.caller_alarm_flag, {'-', '1'}, {' ', '0'}},
        {"F7 off", f7, &pcbsys.caller_alarm_flag, {' ', '0'}, {'-', '1'}},
        {"F9 on", f9, &pcbsys.display_flag, {'-', '1'}, {' ', '0'}},
        {"F9 off", f9, &pcbsys.display_flag, {'0', '0'}, {'-', '1'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        *c.field = c.before;
        sysop_key(c.scan);
        EXPECT_EQ(*c.field, c.after);
    }
}

TEST_F(FunctionKeys, NextAndExitMarks) {
    struct mark_case {
        std::uint8_t scan;
        char after;
    };
    // From a blank: Alt-N twice comes back to a blank; Alt-N after Alt-X turns X into N.
    const mark_case presses[] = {{alt('N'), 'N'}, {alt('N'), ' '}, {alt('X'), 'X'},
                                 {alt('N'), 'N'}, {alt('X'), 'X'}, {alt('X'), ' '}};
    // Only the first press starts from a set value. Each later row starts from the mark the one
    // before it left, so the rows cannot be reordered.
    pcbsys.sysop_flag = ' ';
    for (const auto& p : presses) {
        sysop_key(p.scan);
        EXPECT_EQ(pcbsys.sysop_flag, p.after);
    }
}

TEST_F(FunctionKeys, ArrowsGiveAndTakeTime) {
    struct time_case {
        int left;
        std::uint8_t scan;
        int after;
    };
    // Down takes five minutes while at least five are left, otherwise one: 12 becomes 7 and 5
    // becomes 0, but 4 becomes 3. Up adds five, so 3 becomes 8.
    const time_case cases[] = {{3, down, 2}, {12, down, 7}, {5, down, 0}, {4, down, 3}, {3, up, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + (c.scan == up ? " up" : " down"));
        // A new visit for each row keeps the time given or taken in one from reaching the next.
        fixtures::start_visit(c.left);
        minutes_left();
        sysop_key(c.scan);
        EXPECT_EQ(minutes_left(), c.after);
    }
}

TEST_F(FunctionKeys, ShiftKeysTypeTheBoardsTexts) {
    // The texts are indexed from zero, so entry 2 belongs to Shift-F3 and entry 9 to Shift-F10.
    support::savestr(fkey_text[2], "DOOR 5");
    support::savestr(fkey_text[9], std::string(200, 'x'));
    term::local_keys = "typed ahead";
    sysop_key(shift_f3);
    std::string got;
    // Seven keys are the six characters of "DOOR 5" and the Enter added after them. Had the text
    // typed ahead been kept, the first key would be its 't'.
    for (int i = 0; i < 7; ++i) got += static_cast<char>(term::get_key());
    EXPECT_EQ(got, "DOOR 5\r");
    EXPECT_TRUE(term::local_keys.empty());
    sysop_key(shift_f10);  // cut to 128 characters: no Enter fits
    EXPECT_EQ(term::local_keys, std::string(128, 'x'));
    term::local_keys = "kept";
    sysop_key(shift_f1);  // no such entry: nothing typed, nothing dropped
    EXPECT_EQ(term::local_keys, "kept");
}

TEST_F(FunctionKeys, PrinterEchoTurnsGraphicsOff) {
    graphics_on = true;
    pcbsys.graphics_mode = 'Y';
    sysop_key(alt('P'));
    EXPECT_TRUE(term::printer_echo);
    EXPECT_FALSE(graphics_on);
    EXPECT_EQ(pcbsys.graphics_mode, 'N');
    // The second press ends the echo but does not bring graphics back.
    sysop_key(alt('P'));
    EXPECT_FALSE(term::printer_echo);
    EXPECT_FALSE(graphics_on);
}

TEST_F(FunctionKeys, LockOutOnlyForARemoteCaller) {
    std::string stored(400, '\0');
    // Byte 107 of the 400-byte user record holds the security level. User number 1 is the first
    // record, so the offset in the file is the same.
    stored[107] = 50;
    dir.write("USERS", stored);
    support::savestr(users_file, dir.at("USERS"));
    // Memory and file both start at 50, so a zero in the file later can only come from the
    // lock-out.
    user.security = 50;
    pcbsys.user_number = 1;
    sysop_key(f2);  // local: nothing but the redraw
    EXPECT_EQ(user.security, 50);
    EXPECT_FALSE(end_requested);
    EXPECT_FALSE(dir.exists("CALLER.LOG"));

    start_remote();
    sysop_key(f2);
    EXPECT_EQ(user.security, 0);
    EXPECT_TRUE(end_requested);
    EXPECT_NE(line->received().find("Automatic Lock-Out completed!\r\n"), std::string::npos);
    // The comparison covers the whole log, so the earlier local press must have added no entry.
    EXPECT_EQ(dir.read("CALLER.LOG"), log_entry("Automatic Lock-Out completed!"));
    save_user();  // the write-back at the end of the visit
    std::string record = dir.read("USERS");
    // Saving has to replace the record in place without growing the file; the check also keeps
    // index 107 in range.
    ASSERT_EQ(record.size(), 400u);
    EXPECT_EQ(record[107], '\0');
}

TEST_F(FunctionKeys, DisconnectShowsWikdumpAndLogsOnly) {
    dir.write("WIKDUMP", "the disconnect screen\r\n");
    sysop_key(f8);
    std::string shown = keys->shown();
    EXPECT_NE(shown.find("the disconnect screen"), std::string::npos) << shown;
    // Unlike the lock-out message, this text goes to the log and not to the caller, who sees the
    // display file instead.
    EXPECT_EQ(shown.find("Automatic Disconnect"), std::string::npos) << shown;
    EXPECT_EQ(dir.read("CALLER.LOG"), log_entry("Automatic Disconnect Completed!"));
    EXPECT_TRUE(end_requested);
}

TEST_F(FunctionKeys, MemoryReportOnTheLocalScreenOnly) {
    std::string local = fixtures::stdout_of([] { sysop_key(alt('B')); });
    // The largest free DOS block, four overlay figures and the stack position (none here),
    // then the largest free heap block, which changes from one moment to the next.
    const std::string head = "[A" + std::to_string(support::dos_maxavail()) + "/B0/R0/T0/L0]0/";
    EXPECT_EQ(local.substr(0, head.size()), head) << local;
    // Requires at least one character between the head and the closing CR LF. Stopping here also
    // keeps the unsigned subtraction below from wrapping round.
    ASSERT_GT(local.size(), head.size() + 2) << local;
    std::string heap = local.substr(head.size(), local.size() - head.size() - 2);
    EXPECT_EQ(heap.find_first_not_of("0123456789"), std::string::npos) << local;
    EXPECT_EQ(local.substr(local.size() - 2), "\r\n");
    EXPECT_EQ(keys->shown(), "");
}

TEST_F(FunctionKeys, CaptureKeyOpensAndCloses) {
    keys.reset();  // its capture file is closed
    support::capture_path = dir.at("CAPTURE.OUT");
    // Alt-F is a toggle, so this press opens the file only because no capture is open beforehand.
    sysop_key(alt('F'));
    EXPECT_TRUE(support::capture_open);
    term::output_text("for the caller");
    sysop_key(alt('F'));
    EXPECT_FALSE(support::capture_open);
    term::output_text(" and no more");
    EXPECT_EQ(dir.read("CAPTURE.OUT"), "for the caller");
}

TEST_F(FunctionKeys, InputFileFeedsKeysUntilAltIAgain) {
    // Seven bytes, of which the test reads six. The 'z' stays unread, so the file is still active
    // when the second Alt-I has to stop it.
    dir.write("KEYS.TXT", "1\r\x01\xff\x80\xe3z");
    // The sysop types the file's name at the prompt.
    platform::keyboard_input("keys.txt\r");
    // The answer is queued before the key because the prompt reads it during this call. The name
    // typed in small letters must still find KEYS.TXT.
    sysop_key(alt('I'));
    EXPECT_TRUE(term::input_file_active);
    // The file name must not stay behind as if it were input to the visit.
    EXPECT_TRUE(input_line.empty());
    EXPECT_NE(keys->shown().find("Input from what file: (Enter)=none? "), std::string::npos);
    std::string got;
    for (int i = 0; i < 6; ++i) got += static_cast<char>(term::get_key());
    EXPECT_EQ(got, "1\r\x01\xff\x80\xe3");  // binary bytes come as they are
    sysop_key(alt('I'));                    // stops the file
    EXPECT_FALSE(term::input_file_active);

    // An unknown name, a bare Enter and "*" each leave no file active, so the next Alt-I prompts
    // again instead of stopping a file.
    for (std::string typed : {"NO-SUCH-FILE\r", "\r", "*\r"}) {
        SCOPED_TRACE(typed);
        platform::keyboard_input(typed);
        sysop_key(alt('I'));
        EXPECT_FALSE(term::input_file_active);
        EXPECT_TRUE(input_line.empty());
    }
}

TEST_F(FunctionKeys, OtherKeysOnlyRedrawAndPickTheForm) {
    struct form_case {
        std::uint8_t scan;
        sysop::status_form_kind form;
    };
    using enum sysop::status_form_kind;
    // A form lasts until the next key. Home comes again just before F3 to show that a flag key
    // also goes back to the normal form.
    const form_case cases[] = {{home, help_form},   {pg_up, conference_form}, {pg_dn, caller_form},
                               {f1, normal_form},   {f6, normal_form},        {right, normal_form},
                               {0x00, normal_form}, {0xFF, normal_form},      {home, help_form},
                               {f3, normal_form}};
    pcbsys_rec pcbsys_before;
    // Copies the raw bytes, so that the memcmp below notices a change in any field, even one this
    // test does not name.
    std::memcpy(&pcbsys_before, &pcbsys, sizeof pcbsys);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.scan));
        // Set before each press, since every key, even an unknown code, has to clear the count.
        term::input_error_count = 5;
        sysop_key(c.scan);
        EXPECT_EQ(sysop::status_form, c.form);
        EXPECT_EQ(term::input_error_count, 0);
    }
    // F3 in the last row toggled this flag; putting it back lets the rest be compared as a whole.
    pcbsys.printer_flag = pcbsys_before.printer_flag;  // the one key that acts
    EXPECT_EQ(std::memcmp(&pcbsys, &pcbsys_before, sizeof pcbsys), 0);
    EXPECT_FALSE(end_requested);
    EXPECT_TRUE(term::local_keys.empty());
}

TEST_F(FunctionKeys, CaughtWhileWritingAndWhileWaiting) {
    pcbsys.printer_flag = {' ', '0'};
    platform::keyboard_input("\x1bOR");  // F3 as a terminal sends it
    // Writing looks at the keyboard too, so the flag has changed by the time this call returns.
    term::output_text("some output");
    EXPECT_TRUE(flag_on(pcbsys.printer_flag));
    platform::keyboard_input("\x1bORa");
    // The function key is acted on inside get_key, which then returns no_key; the 'a' behind it
    // comes with the next call.
    EXPECT_EQ(term::get_key(), term::no_key);
    EXPECT_FALSE(flag_on(pcbsys.printer_flag));
    EXPECT_EQ(term::get_key(), 'a');
    // Sequences the keyboard does not know are no keys at all.
    platform::keyboard_input("\x1b[99~\x1b[1;9Zb");
    // Both sequences are swallowed whole: 'b' comes from the first call, with no no_key and no
    // stray bytes before it.
    EXPECT_EQ(term::get_key(), 'b');
    EXPECT_FALSE(flag_on(pcbsys.printer_flag));
}

}  // namespace
