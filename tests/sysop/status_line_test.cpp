// The two status rows, read cell by cell from the console's rendering of the local screen.
#include <gtest/gtest.h>

#include <string>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "comm/uart_driver.h"
#include "fixtures/caller_line.h"
#include "fixtures/module_state.h"
#include "fixtures/rendered_screen.h"
#include "fixtures/typed_keys.h"
#include "platform/os/clock.h"
#include "platform/pc/pc_screen.h"
#include "support/standard_output.h"
#include "support/strings.h"
#include "sysop/status_line.h"
#include "term/hooks.h"
#include "term/local_screen.h"
#include "term/output.h"

using namespace caller;
using sysop::draw_status_line;
using sysop::status_form_kind, sysop::normal_form, sysop::help_form, sysop::conference_form,
    sysop::caller_form;

namespace {

constexpr int row_1 = 24, row_2 = 25;  // on a 25-row screen
constexpr int black = 0, light_grey = 7, bright_white = 15;

// Powers of two in the host's 8-byte real format: no mantissa bits, the exponent byte.
constexpr support::mbf_double one_kilobyte = {0, 0, 0, 0, 0, 0, 0, 139};
// With an empty mantissa the value is 2 to the power of the exponent byte less 129: 139 gives 2^10
// = 1024 and 140 gives 2^11 = 2048, which the second status row shows as 1k and 2k.
constexpr support::mbf_double two_kilobytes = {0, 0, 0, 0, 0, 0, 0, 140};

std::string spaces(std::size_t n) { return std::string(n, ' '); }

// The rows are drawn from global caller and board state, so the fixture sets the values the
// expected rows spell out. A test then changes just the globals it is about.
class StatusLine : public testing::Test {
  protected:
    void SetUp() override {
        // The reset has to come first, since the assignments below put their values on top of the
        // state it leaves.
        fixtures::reset_modules();  // 12:00 on the virtual clock
        term::window_rows(term::text_rows);
        baud_text = "2400";
        // A flag field holds two characters: '-', '1' is on and ' ', '0' is off. On here, it gives
        // the E in "(2400E)".
        pcbsys.error_corrected_flag = {'-', '1'};
        caller_name = "JOHN DOE";
        set_field(user.city, "ANYTOWN, ST");
        program_name = "Portico";
        // Two minutes before the virtual clock's 12:00, so the logon time and the current time can
        // be told apart in the row.
        set_field(pcbsys.logon_time, "11:58");
        pcbsys.sysop_flag = 'N';
        for (flag_field* f :
             {&pcbsys.printer_flag, &pcbsys.page_bell_flag, &pcbsys.caller_alarm_flag})
            *f = {' ', '0'};
    }
    // The virtual clock is process-wide; left in place, it would go on standing still for tests
    // that expect real time.
    void TearDown() override { platform::use_real_clock(); }

    // Call this again after a draw to look at the new screen; the tests don't carry a reference
    // from before one draw over to the next.
    const fixtures::terminal_screen& screen() { return view.now(); }

    fixtures::rendered_screen view;
};

TEST_F(StatusLine, NormalFormFirstRow) {
    struct row_case {
        std::string name;
        std::string caller, program, node;
        std::string row;  // columns 1 to 80
    };
    // These 13 characters fill columns 67 to 79: a space, the logon time in 68 to 72, the sysop
    // flag in 73, the time now in 74 to 78 and a space.
    const std::string right_part = " 11:58N12:00 ";
    // The program name ends at column 66 whatever its length, so "Portico" starts at 60 and a name
    // of 20 characters at 47. A node name pushes the caller's text one column right, and the gap
    // before the program name shrinks from 28 to 27.
    const row_case cases[] = {
        {"plain", "JOHN DOE", "Portico", "",
         " (2400E) JOHN DOE - ANYTOWN, ST" + spaces(28) + "Portico" + right_part + " "},
        // A program name of 20 characters starts at column 47, over the end of a long
        // name and city.
        {"long", "A VERY LONG CALLER NAME INDEED", "ABCDEFGHIJKLMNOPQRST", "",
         " (2400E) A VERY LONG CALLER NAME INDEED - ANYTABCDEFGHIJKLMNOPQRST" + right_part + " "},
        {"node", "JOHN DOE", "Portico", "3",
         "3 (2400E) JOHN DOE - ANYTOWN, ST" + spaces(27) + "Portico" + right_part + " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        caller_name = c.caller;
        program_name = c.program;
        network = !c.node.empty();
        support::savestr(node_name, c.node);
        draw_status_line(normal_form);
        const auto& s = screen();
        EXPECT_EQ(s.text_at(row_1, 1, 80), c.row);
        // Black on light grey; the sysop flag blinks; the node name is bright white on black.
        const int text_start = network ? 3 : 1;
        // Samples of the plain colours: the start of the text, the middle, and the last column of
        // the right part. With a node name the text is sampled from column 3, because column 1 has
        // colours of its own.
        for (int col : {text_start, 30, 60, 79}) {
            EXPECT_EQ(s.cell(row_1, col).foreground, black) << col;
            EXPECT_EQ(s.cell(row_1, col).background, light_grey) << col;
            EXPECT_FALSE(s.cell(row_1, col).blink) << col;
        }
        EXPECT_TRUE(s.cell(row_1, 73).blink);
        EXPECT_EQ(s.cell(row_1, 73).background, light_grey);
        if (network) {
            EXPECT_EQ(s.cell(row_1, 1).foreground, bright_white);
            EXPECT_EQ(s.cell(row_1, 1).background, black);
        }
    }
}

// Level 0 leaves out the last date, the call count, the level and the transfer figures; the flags
// move to the left edge while the help text keeps its column.
TEST_F(StatusLine, NormalFormSecondRowWithAndWithoutALevel) {
    fixtures::typed_keys capture;  // the capture file is open: 'F'
    // Stored as year, month, day; the row shows it as 12-20-26.
    set_field(user.last_date_on, "261220");
    user.times_on = 12;
    user.uploads = 3;
    user.downloads = 4;
    user.total_up_bytes = two_kilobytes;
    user.total_down_bytes = one_kilobyte;
    current_conference = 2;
    // These two flags make the "(PA)" of the row. The P and F after the bracket come from the
    // printer echo and the open capture file.
    pcbsys.printer_flag = {'-', '1'};
    pcbsys.caller_alarm_flag = {'-', '1'};
    term::printer_echo = true;
    activity_code = '4';
    const std::string help = "4 (Home)=Help ";  // from column 66
    struct level_case {
        std::int16_t level;
        std::string row;
    };
    const level_case cases[] = {
        {50, " (12-20-26)  #On=12  Sec2=50  Up=3/2k  Dn=4/1k  (PA)PF" + spaces(11) + help},
        {0, "  (PA)PF" + spaces(57) + help},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        security_level = c.level;
        // Row 25 lies outside the text window, so the window is opened to the full screen before
        // the cursor can go there, and narrowed again before the draw. Without the clearing, the
        // level 50 text could still stand where the level 0 row is expected blank, columns 9 to
        // 65.
        term::set_window(1, 1, 80, 25);
        term::goto_xy(1, row_2);
        term::clear_eol();  // the form draws over what the row holds
        term::window_rows(term::text_rows);
        draw_status_line(normal_form);
        EXPECT_EQ(screen().text_at(row_2, 1, 79), c.row);
    }
    // A global that would otherwise stay on after the test. The checks above are EXPECTs, which
    // don't leave the test on failure, so this line is still reached.
    term::printer_echo = false;
}

TEST_F(StatusLine, HelpFormEndsWithTheVersion) {
    draw_status_line(help_form);
    const auto& s = screen();
    // The width counts screen cells, not bytes: the two arrows take one cell each but three bytes
    // each in UTF-8.
    EXPECT_EQ(
        s.text_at(row_1, 1, 75),
        "  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   \u2191\u2193=+/-5min  v2.00");
    EXPECT_EQ(s.text_at(row_2, 1, 80),
              "  F2=Lkout F3=Print F4=Page F5=DOS           F7=Alarm F8=Dump F9=Disp F10=Chat  ");
    EXPECT_EQ(s.cell(row_2, 40).background, light_grey);
    EXPECT_EQ(sysop::status_form, help_form);
}

// A form the sysop asked for stands through the key wait's redraws for ten seconds; then
// the wait draws the normal form again.
TEST_F(StatusLine, FormTheSysopAskedForStandsTenSeconds) {
    draw_status_line(help_form);
    platform::advance_test_clock(2000);
    // Drawing the rows again must not restart the ten seconds: the form still gives way at 10000
    // ms below, not at 12000.
    term::redraw_status_rows();  // the wait's redraw at its second 2
    EXPECT_EQ(sysop::status_form, help_form);
    // 2000 + 7900 = 9900 ms since the form was asked for, so it has 100 ms left; the next step
    // lands exactly on ten seconds.
    platform::advance_test_clock(7900);
    term::tend_status_rows();
    EXPECT_EQ(sysop::status_form, help_form);
    // The last argument is a width, not an end column: this reads columns 3 to 6.
    EXPECT_EQ(screen().text_at(row_1, 3, 4), "Alt-");
    platform::advance_test_clock(100);
    term::tend_status_rows();
    EXPECT_EQ(sysop::status_form, normal_form);
    EXPECT_EQ(screen().text_at(row_1, 1, 8), " (2400E)");
}

TEST_F(StatusLine, ConferenceFormPagesSeventyAtATime) {
    // Conferences 0 to 150 make three pages: 0 to 69, 70 to 139 and 140 to 150. The fourth press
    // wraps round to the first.
    max_conference = 150;
    for (int n : {0, 3, 12, 39}) support::set_bit(user.conf_registered.data(), n, true);
    const std::string first =
        "      M.........1.........2.........3.........4.........5.........6.........";
    const std::string second =
        "      7.........8.........9........10........11........12........13.........";
    const std::string third = "     14........15" + spaces(59);
    // A registered conference shows as its last digit at its place in the page: 12 as "2", then 26
    // blanks for 13 to 38, then 39 as "9" and 30 blanks for 40 to 69.
    const std::string first_areas = " Areas: 0  3        2" + spaces(26) + "9" + spaces(30);
    const std::string blank_areas = " Areas: " + spaces(70);
    struct page_case {
        int form;  // drawn before the conference form (-1: none)
        std::string ruler, areas;
    };
    // A redraw of the normal form in between starts the paging over.
    const page_case presses[] = {{-1, first, first_areas},
                                 {conference_form, second, blank_areas},
                                 {conference_form, third, blank_areas},
                                 {conference_form, first, first_areas},
                                 {conference_form, second, blank_areas},
                                 {normal_form, first, first_areas}};
    for (const auto& p : presses) {
        SCOPED_TRACE(p.ruler);
        // Just the normal form is drawn here; -1 and conference_form record what stood before the
        // press. In the last case the second page was showing, so the paging would have gone on to
        // the third without this draw.
        if (p.form == normal_form) draw_status_line(normal_form);
        draw_status_line(conference_form);
        const auto& s = screen();
        EXPECT_EQ(s.text_at(row_1, 2, 76), p.ruler);
        EXPECT_EQ(s.text_at(row_2, 1, 78), p.areas);
    }
}

TEST_F(StatusLine, CallerFormMasksThePassword) {
    set_field(user.data_phone, "555-123-4567");
    set_field(user.home_phone, "555-765-4321");
    set_field(user.expiry_date, "271231");
    // The space is deliberate input: the mask replaces the letters and keeps the space, so the row
    // reads "*** ***".
    set_field(user.password, "SEC RET");
    set_field(user.comment, "LIKES DOORS");
    set_field(user.sysop_comment, "OK");
    draw_status_line(caller_form);
    const auto& s = screen();
    EXPECT_EQ(s.text_at(row_1, 1, 79),
              "  555-123-4567  /  555-765-4321   E/D: 271231  P/W: *** ***     " + spaces(15));
    EXPECT_EQ(s.text_at(row_2, 1, 79), "  C1: LIKES DOORS" + spaces(19) + "   C2: OK" + spaces(34));
    // Searches the whole screen, not just the field, for the start of the password; no other value
    // set for this test contains "SEC".
    EXPECT_EQ(screen().screen_text().find("SEC"), std::string::npos);
}

TEST_F(StatusLine, DisplayOffClearsTheScreenAndHidesTheCursor) {
    support::standard_output("some text for the caller");
    draw_status_line(normal_form);
    // Proves the row was drawn before the display goes off; otherwise the blank screen below would
    // prove nothing.
    ASSERT_NE(screen().row_text(row_1), "");
    pcbsys.display_flag = {' ', '0'};
    draw_status_line(normal_form);
    // A blank row comes out as an empty line, so a dark screen is 25 bare newlines.
    EXPECT_EQ(screen().screen_text(), std::string(25, '\n'));
    EXPECT_FALSE(screen().cursor_visible());
    draw_status_line(help_form);  // every form: the display stays dark
    EXPECT_EQ(screen().screen_text(), std::string(25, '\n'));
    pcbsys.display_flag = {'-', '1'};
    draw_status_line(normal_form);
    EXPECT_EQ(screen().text_at(row_1, 1, 9), " (2400E) ");
    EXPECT_TRUE(screen().cursor_visible());
    EXPECT_EQ(screen().cursor_row(), 1);  // the text starts again at the top
}

TEST_F(StatusLine, TextAreaCursorAndColourComeBack) {
    term::goto_xy(10, 5);
    term::set_text_attr(0x1E);
    support::standard_output("abc");
    draw_status_line(normal_form);
    // Written after the draw, this must land in column 13, right behind "abc", in the colour set
    // before the draw.
    support::standard_output("d");
    EXPECT_EQ(screen().text_at(5, 10, 4), "abcd");
    // The attribute 0x1E holds colour 14, with red as 4 and blue as 1. The rendered screen numbers
    // colours the terminal's way, red as 1 and blue as 4, so bright plus red plus green is 8 + 1 +
    // 2 = 11.
    EXPECT_EQ(screen().cell(5, 13).foreground, 11);  // bright yellow
    EXPECT_EQ(platform::window_y2, term::text_rows);
    // A cursor left in the status rows comes back to the last text row.
    term::set_window(1, 1, 80, 25);
    // Reachable because the window was just opened to 25 rows. The draw keeps column 7 and pulls
    // the row up to the end of the text area.
    term::goto_xy(7, row_2);
    draw_status_line(normal_form);
    EXPECT_EQ(term::where_x(), 7);
    EXPECT_EQ(term::where_y(), term::text_rows);
}

TEST_F(StatusLine, LongValuesStayInTheirRows) {
    network = true;
    support::savestr(node_name, std::string(200, '9'));
    // Written raw, these controls would move the cursor out of the row. One space replaces each:
    // two for CR LF, one for the backspace and one for the bell.
    caller_name = "NAME\r\nWITH\bCONTROLS\a";
    term::goto_xy(1, 1);
    support::standard_output("top row");
    draw_status_line(normal_form);
    const auto& s = screen();
    EXPECT_EQ(s.row_text(1), "top row");  // nothing scrolled
    // The name fills the row up to the program name, drawn at its column as always.
    EXPECT_EQ(s.text_at(row_1, 1, 80), std::string(59, '9') + "Portico 11:58N12:00  ");
    // The long node name is still set; with the network off it must not appear.
    network = false;
    draw_status_line(normal_form);
    EXPECT_EQ(screen().text_at(row_1, 1, 35), " (2400E) NAME  WITH CONTROLS  - ANY");
    EXPECT_EQ(screen().row_text(1), "top row");
}

TEST_F(StatusLine, CallerNeverReceivesTheRows) {
    fixtures::caller_line line;
    // Local mode has to be off and the port started, or nothing would be sent to the caller at all
    // and the empty line below would be no evidence.
    local_mode = false;
    com_port = 1;
    comm::bios_mode = false;
    comm::com_start();
    network = true;
    support::savestr(node_name, "3");
    for (status_form_kind form : {normal_form, help_form, conference_form, caller_form})
        draw_status_line(form);
    EXPECT_EQ(line.received(), "");
    // The rows did reach the local screen, so the silence on the line isn't due to drawing
    // nothing.
    EXPECT_NE(screen().row_text(row_1), "");
    term::output_text("for the caller");  // the line itself works
    EXPECT_EQ(line.received(), "for the caller");
    comm::init_com();
}

TEST_F(StatusLine, InstalledBelowTheTextAndRemovedAtTheEnd) {
    term::full_window();
    // The last line has no CR LF, since one at row 25 would scroll "line1" off before the status
    // line is installed.
    for (int n = 1; n <= 25; ++n)
        support::standard_output("line" + std::to_string(n) + (n < 25 ? "\r\n" : ""));
    // Installing moves the text up to make room: "line25" goes from row 25 to the last text row,
    // and the cursor goes to column 1 of that row.
    sysop::install_status_line();
    const auto& s = screen();
    EXPECT_EQ(s.row_text(term::text_rows), "line25");
    EXPECT_EQ(s.text_at(row_1, 1, 9), " (2400E) ");
    EXPECT_EQ(term::where_y(), term::text_rows);
    EXPECT_EQ(term::where_x(), 1);
    sysop::remove_status_line();
    EXPECT_EQ(screen().row_text(row_1), "");
    EXPECT_EQ(screen().row_text(row_2), "");
    // Removing the rows blanks them but doesn't move the text back down.
    EXPECT_EQ(screen().row_text(term::text_rows), "line25");
    EXPECT_EQ(platform::window_y2, 25);  // the whole screen is the text area again
    EXPECT_EQ(term::where_y(), term::text_rows);
}

}  // namespace
