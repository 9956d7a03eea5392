// Macro expansion: token values, page actions, colour codes and the bounded rescans.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "display/macros.h"
#include "fixtures/module_state.h"
#include "fixtures/typed_keys.h"
#include "platform/os/clock.h"
#include "support/capture.h"
#include "support/message_args.h"
#include "support/strings.h"
#include "term/local_screen.h"
#include "term/output.h"

using namespace caller;
using display::expand_macros;

namespace {

// A whole number in the host's 8-byte real format, written independently of its reader.
support::mbf_double mbf_double_of(double v) {
    if (v == 0) return {};
    int e = 0;
    double m = std::frexp(std::fabs(v), &e);  // v = m * 2^e, m in [0.5, 1)
    auto bits = static_cast<std::uint64_t>(std::ldexp(m, 56)) & ((std::uint64_t{1} << 55) - 1);
    support::mbf_double out{};
    for (std::size_t i = 0; i < 7; ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    if (v < 0) out[6] |= 0x80;
    out[7] = static_cast<std::uint8_t>(e + 128);
    return out;
}

support::mbf_single mbf_single_of(double v) {
    support::mbf_double d = mbf_double_of(v);
    return {d[4], d[5], d[6], d[7]};
}

struct expansion {
    std::string_view in;
    std::string_view out;
};

void expect_expansions(const std::vector<expansion>& cases) {
    for (const auto& c : cases) EXPECT_EQ(expand_macros(c.in), c.out) << c.in;
}

class Macros : public testing::Test {
  protected:
    void SetUp() override { fixtures::reset_modules(); }
    void TearDown() override { platform::use_real_clock(); }
};

// A caller with every value the tokens show; the test clock reads 12-21-26 12:00.
void set_caller() {
    support::msg_arg2 = "two";
    support::msg_arg3 = "three";
    support::msg_arg4 = "four";
    support::msg_arg5 = 65535;
    support::msg_arg6 = 1234;
    support::msg_arg7 = -1234567;
    support::msg_arg8 = mbf_single_of(1234.5);
    set_field(pcbsys.connect_speed, "2400");
    set_field(pcbsys.port_speed, "19200");
    com_port = -1;
    resource_name = "\\$DOOR.RES";
    system_dir = "C:\\PCB";
    first_name = "JOE";
    scratch_name = "7.ZIP";
    mail_name = "8.ZIP";
    caller_name = "JOE CALLER";
    user.conf_number = 200;
    pcbsys.minutes_left = 1500;
    current_conference = 12;
    set_field(user.city, "SPRINGFIELD, IL");
    set_field(user.data_phone, "555-1234");
    set_field(user.home_phone, "555-9876");
    user.day_bytes = mbf_double_of(1048576);
    user.total_down_bytes = mbf_double_of(1572864);
    user.total_up_bytes = mbf_double_of(2147483647);
    user.downloads = 1234;
    user.uploads = 65535;
    set_field(user.expiry_date, "911231");
    set_field(user.last_date_on, "260101");
    set_field(user.last_time_on, "9:05");
    user.times_on = 12345;
    security_level = 110;
    pcbsys.time_allowed = 60;
    pcbsys.logon_minute = 11 * 60;
    event_start = "04:30";
    play_dir = "C:\\DOORS";
}

TEST_F(Macros, EveryValueTokenInItsForm) {
    set_caller();
    display::conference_name = "Main Board";
    display::last_message_number = 1234567;
    expect_expansions({
        {"[$2$|$3$|$4$]", "[two|three|four]"},
        {"[$5W$|$6W$|$7L$|$8S$]", "[65,535|1,234|-1,234,567|1,235]"},
        {"[$C$|$B$|@BPS@|$N$]", "[2400|19200|2400|-1]"},
        {"[$R$|$FIRST$|@FIRST@|$SCRATCH$|$MAIL$]", "[\\$DOOR.RES|JOE|JOE|7.ZIP|8.ZIP]"},
        {"[$NAME$|@USER@|$PLAY$]", "[JOE CALLER|JOE CALLER|C:\\DOORS]"},
        {"[$CONF$|$TIME$|@TIMELEFT@|$CONFNUM$]", "[200|1,500|1,500|12]"},
        {"[@CITY@|@DATAPHONE@|@HOMEPHONE@]", "[SPRINGFIELD, IL|555-1234|555-9876]"},
        {"[@DAYBYTES@|@DLBYTES@|@UPBYTES@]", "[1,024k|1,536k|2,097,151k]"},
        {"[@DLFILES@|@UPFILES@|@NUMTIMESON@]", "[1,234|65,535|12,345]"},
        {"[@EXPDATE@|@LASTDATEON@|@LASTTIMEON@]", "[12-31-91|01-01-26|9:05 ]"},
        {"[@INCONF@|@NUMCALLS@|$LASTMSGNO$|$MSGCOUNT$]", "[Main Board|-1|1,234,567|0]"},
        {"[@SECURITY@|@TIMELIMIT@|@TIMEUSED@]", "[110|60|60]"},
        {"[@SYSDATE@|@SYSTIME@|@EVENT@]", "[12-21-26|12:00|04:30]"},
        {"[$YES$|$NO$]", "[YES|NO]"},
    });
}

TEST_F(Macros, MessageCountIsTheRealInTheMessageHeader) {
    support::mbf_single count = mbf_single_of(4321);
    std::copy(count.begin(), count.end(), display::msg_header.begin() + 8);
    EXPECT_EQ(expand_macros("$MSGCOUNT$"), "4,321");
    display::init_macros();
    EXPECT_EQ(expand_macros("$MSGCOUNT$"), "0");
}

TEST_F(Macros, TimeUsedCountsThroughMidnight) {
    pcbsys.logon_minute = 23 * 60;
    EXPECT_EQ(expand_macros("@TIMEUSED@"), "780");
}

TEST_F(Macros, ColoursNeedGraphics) {
    constexpr std::string_view line =
        "$RED$r$GREEN$g$YELLOW$y$BLUE$b$MAGENTA$m$CYAN$c$WHITE$w$GRAY$x$DEFAULT$d";
    EXPECT_EQ(expand_macros(line), "rgybmcwxd");
    graphics_on = true;
    EXPECT_EQ(expand_macros(line),
              "\x1b[0;1;31mr\x1b[0;1;32mg\x1b[0;1;33my\x1b[0;1;34mb\x1b[0;1;35mm"
              "\x1b[0;1;36mc\x1b[0;1;37mw\x1b[0mx\x1b[0md");
}

TEST_F(Macros, SavedSettingsAreTrimmedAndAbsentOnesStay) {
    constexpr std::string_view line = "$SYSOP$/$NODE$/@BOARDNAME@";
    EXPECT_EQ(expand_macros(line), line);
    support::savestr(sysop_name, "THE SYSOP  ");
    support::savestr(node_name, "3 ");
    support::savestr(board_name, "The Board\t");
    EXPECT_EQ(expand_macros(line), "THE SYSOP/3/The Board");
    // A saved setting may be longer than any value: it is cut to 128 characters.
    support::savestr(sysop_name, std::string(200, 'S'));
    EXPECT_EQ(expand_macros("$SYSOP$"), std::string(128, 'S'));
}

TEST_F(Macros, DownloadLimitAndWhatIsLeft) {
    pcbsys.download_kbytes = 32767;
    EXPECT_EQ(expand_macros("@BYTELIMIT@ @BYTESLEFT@"), "Unlimited Unlimited");

    struct left_case {
        std::int16_t limit;
        std::uint16_t extra;
        double day_bytes;
        std::string_view shown;
        std::uint16_t left;
    };
    constexpr left_case cases[] = {
        {1024, 0, 1048576, "1,024k 0k", 0},
        {1024, 0, 1047552, "1,024k 1k", 1},
        {1024, 0, 1048575, "1,024k 0k", 0},  // whole kilobytes only
        {1024, 100, 1024 * 500, "1,024k 624k", 624},
        {100, 0, 1048576, "100k 0k", 0},                    // spent beyond the limit
        {-5, 0, 0, "-5k 0k", 0},                            // a negative limit
        {32000, 65535, 0, "32,000k 65,535k", 65535},        // more than a count holds
        {1024, 0, -2147483648.0, "1,024k 65,535k", 65535},  // a damaged day total
    };
    for (const auto& c : cases) {
        pcbsys.download_kbytes = c.limit;
        user.extra_kbytes = c.extra;
        user.day_bytes = mbf_double_of(c.day_bytes);
        EXPECT_EQ(expand_macros("@BYTELIMIT@ @BYTESLEFT@"), c.shown) << c.limit;
        EXPECT_EQ(display::kbytes_left(), c.left) << c.limit;
    }
}

TEST_F(Macros, LinesWithoutTokensPassUnchanged) {
    set_caller();
    graphics_on = true;
    for (std::string_view line : {"$name$ @user@ $red$", "\x1b[2J\x1b[1;1fPlain text", "$DISP-MENU",
                                  "", "$ @ $$ @@ $NAME @USER"})
        EXPECT_EQ(expand_macros(line), line);
}

// What the caller controls (drop-file and record fields, what was typed into a message
// argument) is shown as it stands, whatever tokens it holds; the template's own tokens
// around it still work.
TEST_F(Macros, CallerValuesAreInsertedAsTheyStand) {
    graphics_on = true;
    system_dir = "C:\\PCB";
    term::line_count = 5;
    fixtures::typed_keys screen;  // a pause or a bell would show here
    screen.type("\r");
    struct value_case {
        std::string_view value;
        std::string_view template_text;
        void (*set)(std::string_view);
    };
    const value_case cases[] = {
        {"EVIL $@$ @HOMEPHONE@", "[$NAME$]", [](std::string_view v) { caller_name = v; }},
        {"$RED$JOE @X4F", "[@USER@]", [](std::string_view v) { caller_name = v; }},
        {"@WAIT@@MORE@", "[$FIRST$]", [](std::string_view v) { first_name = v; }},
        {"@FIRST$FIRST$", "[@FIRST@]", [](std::string_view v) { first_name = v; }},
        {"$NONSTOP$@CLS@ @BEEP@", "[@CITY@]", [](std::string_view v) { set_field(user.city, v); }},
        {"$IFMEMBER-0$", "[@HOMEPHONE@]",
         [](std::string_view v) { set_field(user.home_phone, v); }},
        {"@X1F@XFF", "[@DATAPHONE@]", [](std::string_view v) { set_field(user.data_phone, v); }},
        {"$3$ $4$ @USER@", "[$2$]", [](std::string_view v) { support::msg_arg2 = v; }},
        {"$2$ $4$ $NAME$", "[$3$]", [](std::string_view v) { support::msg_arg3 = v; }},
        {"$2$ $3$ @X07", "[$4$]", [](std::string_view v) { support::msg_arg4 = v; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        c.set(c.value);
        EXPECT_EQ(expand_macros(c.template_text), "[" + std::string(c.value) + "]");
        // With the template's own tokens on either side.
        std::string with_own = "$RED$" + std::string(c.template_text) + "@X07$YES$";
        EXPECT_EQ(expand_macros(with_own), "\x1b[0;1;31m[" + std::string(c.value) + "]\x1b[0mYES");
    }
    EXPECT_EQ(term::line_count, 5);  // no action of a value was carried out
    EXPECT_EQ(screen.shown(), "");

    // Cut at the end of a value, a token of the template stays the template's: the "@X"
    // before a value is no colour with the value's digits.
    caller_name = "1F";
    EXPECT_EQ(expand_macros("@X$NAME$"), "1F");
    caller_name = "X1F";
    EXPECT_EQ(expand_macros("@$NAME$"), "@X1F");
    caller_name = "IFMEMBER-";
    EXPECT_EQ(expand_macros("$$NAME$0$"), "$IFMEMBER-0$");
}

// The sysop's own saved settings may hold tokens: those are expanded, and the caller's
// values they bring in are not.
TEST_F(Macros, SettingsAreExpandedInTurn) {
    graphics_on = true;
    caller_name = "$SYSOP$ @BOARDNAME@";
    support::savestr(sysop_name, "$RED$The Sysop");
    support::savestr(board_name, "@BOARDNAME@ for @USER@");
    EXPECT_EQ(expand_macros("$SYSOP$"), "\x1b[0;1;31mThe Sysop");
    support::savestr(board_name, "The Board, for @USER@");
    EXPECT_EQ(expand_macros("@BOARDNAME@"), "The Board, for $SYSOP$ @BOARDNAME@");
}

TEST_F(Macros, ActionsTakeEffectOnceAndLeaveNoToken) {
    term::line_count = 12;
    EXPECT_EQ(expand_macros("a@CLS@b@CLS@"), "a\x1b[2J\fb\x1b[2J\f");  // with graphics off
    EXPECT_EQ(term::line_count, 1);
    EXPECT_EQ(expand_macros("a$CLREOL$b"), "a\x1b[Kb");
    EXPECT_EQ(expand_macros("a$NONSTOP$b$NONSTOP$"), "ab");
    EXPECT_EQ(term::line_count, term::line_count_non_stop);
    end_requested = true;  // the pause that @WAIT@ asks for returns at once
    EXPECT_EQ(expand_macros("a@MORE@b@WAIT@c"), "abc");
    end_requested = false;

    pcbsys.caller_alarm_flag = {'-', '1'};  // the bell reaches the screen's line too
    term::current_line.clear();
    EXPECT_EQ(expand_macros("@BEEP@ding@BEEP@@BEEP@"), "ding");
    EXPECT_EQ(term::current_line, "\a");
}

TEST_F(Macros, IfMemberReadsTheNumberAfterTheToken) {
    user.conf_registered = {0x01, 0x00, 0x00, 0x00, 0x80};  // conferences 0 and 39
    expect_expansions({
        {"[$IFMEMBER-0$]", "[YES]"},
        {"[$IFMEMBER-$]", "[YES]"},
        {"[$IFMEMBER-x]", "[YES]"},  // no digits: conference 0, the one character removed
        {"[$IFMEMBER-", "[YES"},     // nothing after the token
        {"[$IFMEMBER-0", "[YES"},
        {"[$IFMEMBER-000$$]", "[YES$]"},
        // Above the board's conferences (0 here) the token stays and reads on: "7$" goes,
        // then "o" is taken for conference 0.
        {"[$IFMEMBER-7$ok]", "[YESk]"},
    });
    user.conf_registered = {};
    EXPECT_EQ(expand_macros("$IFMEMBER-0$"), "NO ");

    max_conference = 40;
    user.conf_registered = {0x00, 0x04, 0x00, 0x00, 0x80};  // conferences 10 and 39
    expect_expansions({
        {"$IFMEMBER-10$ $IFMEMBER-11$ $IFMEMBER-39$", "YES NO  YES"},
        {"$IFMEMBER-40$", "NO "},     // beyond the record's conference bits
        {"$IFMEMBER-65546$", "YES"},  // the number is kept in 16 bits: 10
        {"$IFMEMBER-41$x$IFMEMBER-10$", "NO YES"},
    });
}

TEST_F(Macros, XCodesBecomeColours) {
    graphics_on = true;
    expect_expansions({
        {"@X1FHi", "\x1b[0;1;44mHi"},
        {"@X4Ea@X4Eb", "\x1b[0;1;33;41ma\x1b[0;1;33;41mb"},
        {"a@X1fb", "ab"},
        {"a@XGGb", "ab"},
        {"ab@X1", "ab"},
        {"ab@X", "ab"},
        {"@@X1FX1F", "@\x1b[0;1;44mX1F"},
        {"@X@X1F", "1F"},  // the four characters at the first "@X" are the code
    });
    graphics_on = false;
    EXPECT_EQ(expand_macros("a@X1Fb"), "ab");
}

TEST_F(Macros, XCodesSaveAndRestoreTheLocalAttribute) {
    graphics_on = true;
    term::saved_attr = 0x4E;
    EXPECT_EQ(expand_macros("@XFFx"), "\x1b[0;1;33;41mx");
    EXPECT_EQ(expand_macros("@X00x"), "x");
    EXPECT_EQ(term::saved_attr, term::text_attr());
}

TEST_F(Macros, TenReplacementsPerTokenAndPass) {
    caller_name = "N";
    support::msg_arg3 = "A";
    std::string names, args;
    for (int i = 0; i < 11; ++i) names += "$NAME$", args += "$3$";
    EXPECT_EQ(expand_macros(names), std::string(11, 'N'));  // the eleventh after a restart
    EXPECT_EQ(expand_macros(args), std::string(10, 'A') + "$3$");
}

TEST_F(Macros, DoorNameFileInTheSystemDirectory) {
    system_dir = "C:\\PCB";
    EXPECT_EQ(expand_macros("$@$"), "@C:\\PCB\\$DOOR.NAM");
    system_dir = "C:\\PCB\\";
    EXPECT_EQ(expand_macros("$@$"), "@C:\\PCB\\\\$DOOR.NAM");
}

TEST_F(Macros, RestartsStopAfterNineteen) {
    // Every pass puts ten more x behind the token: one pass and nineteen restarts.
    support::savestr(sysop_name, "$SYSOP$x");
    EXPECT_EQ(expand_macros("$SYSOP$"), "$SYSOP$" + std::string(200, 'x'));

    // A token that stays counts as found: an absent $NODE$ spends the restarts, so a
    // setting put in later is no longer scanned for tokens before its own.
    support::freestr(sysop_name);
    support::savestr(board_name, "$FIRST$");
    first_name = "JOE";
    EXPECT_EQ(expand_macros("@BOARDNAME@"), "JOE");
    EXPECT_EQ(expand_macros("$NODE$ @BOARDNAME@"), "$NODE$ $FIRST$");
    support::savestr(board_name, "$YES$");
    EXPECT_EQ(expand_macros("$NODE$ @BOARDNAME@"), "$NODE$ YES");  // later entries still run
}

TEST_F(Macros, LanguageControlLinesPassWhileCapturing) {
    caller_name = "JOE";
    support::capture_open = true;
    set_field(pcbsys.language, ".FRE");
    EXPECT_EQ(expand_macros("{$NAME$"), "{$NAME$");
    EXPECT_EQ(expand_macros(" {$NAME$"), " {JOE");
    set_field(pcbsys.language, "");
    EXPECT_EQ(expand_macros("{$NAME$"), "{JOE");
    support::capture_open = false;
    set_field(pcbsys.language, ".FRE");
    EXPECT_EQ(expand_macros("{$NAME$"), "{JOE");
}

TEST_F(Macros, LinesStayWithin255Characters) {
    caller_name = std::string(30, 'n');
    std::string line;
    for (int i = 0; i < 42; ++i) line += "@USER@";
    EXPECT_EQ(expand_macros(line), std::string(255, 'n'));

    support::pstr<255> in_place(line);
    expand_macros(in_place);
    EXPECT_EQ(in_place, std::string(255, 'n'));

    EXPECT_EQ(expand_macros(std::string(300, 'a') + "$NAME$"), std::string(255, 'a'));
}

// Lines of 255 characters made of tokens, pieces of tokens and stray bytes, with values
// that hold tokens themselves, never overrun under the sanitizers.
TEST_F(Macros, RandomLinesStayBounded) {
    constexpr std::string_view pieces[] = {
        "$2$",    "$3$",        "$4$",     "$5W$",     "$8S$",        "$C$",       "$@$",
        "$NAME$", "@USER@",     "$SYSOP$", "$NODE$",   "@BYTESLEFT@", "@EXPDATE@", "@LASTTIMEON@",
        "$RED$",  "$DEFAULT$",  "@CLS@",   "$CLREOL$", "$NONSTOP$",   "@MORE@",    "@WAIT@",
        "@BEEP@", "$IFMEMBER-", "@X",      "@X1F",     "@XFF",        "@X00",      "$DISP-",
        "$",      "@",          "X",       "9",        "65535",       "{",         "\x1b[",
        "\xff",   " "};
    set_caller();
    end_requested = true;  // the pauses that @WAIT@ and @MORE@ ask for return at once
    graphics_on = true;
    max_conference = 39;
    caller_name = "@USER@$IFMEMBER-@X$2$";
    support::msg_arg2 = std::string(128, '$');
    support::msg_arg3 = "$2$$3$$4$@USER@";
    std::mt19937 random(20261221);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    for (int n = 0; n < 3000; ++n) {
        std::string line;
        while (line.size() < 255) line += pieces[pick(random)];
        line.resize(255);
        std::string out = expand_macros(line);
        ASSERT_LE(out.size(), 255u) << line;
    }
}

}  // namespace
