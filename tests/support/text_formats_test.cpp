// The exact text formats that messages, logs and host records are built from.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/os/clock.h"
#include "support/dates.h"
#include "support/numbers.h"
#include "support/paths.h"
#include "support/pstr.h"
#include "support/strings.h"
#include "support/wildcard.h"

using namespace support;

struct text_case {
    std::string_view in;
    std::string_view out;
};

// Only digits count towards a group of three, so a leading minus or a trailing k never brings in a
// comma: "-123" stays as it is and "12345k" becomes "12,345k".
TEST(TextFormats, ThousandsGroupsDigitsBesideSignAndK) {
    constexpr text_case cases[] = {
        {"1234", "1,234"},       {"1234567", "1,234,567"}, {"12345k", "12,345k"}, {"999", "999"},
        {"-123", "-123"},        {"-1234", "-1,234"},      {"1536k", "1,536k"},   {"", ""},
        {"1000000", "1,000,000"}};
    for (const auto& c : cases) EXPECT_EQ(thousands(c.in), c.out) << c.in;
}

TEST(TextFormats, TwoDigitsKeepsTensAndOnes) {
    EXPECT_EQ(two_digits(7), "07");
    EXPECT_EQ(two_digits(2026 % 100), "26");
    EXPECT_EQ(two_digits(2026), "26");  // only the tens and ones digits
    EXPECT_EQ(two_digits(0), "00");
}

// The text is cut by position into year, month and day and put out as month, day, year. With
// "9104" the day is empty, so its two separators meet.
TEST(TextFormats, YymmddToDateRearranges) {
    EXPECT_EQ(yymmdd_to_date("910401", '-'), "04-01-91");
    EXPECT_EQ(yymmdd_to_date("911231", '/'), "12/31/91");
    EXPECT_EQ(yymmdd_to_date("9104", '-'), "04--91");  // a short text gives what it has
    EXPECT_EQ(yymmdd_to_date("", '-'), "--");
}

// A field holding nothing but NULs and blanks gives eight blanks, the width of a date, so columns
// stay aligned. One real character is enough to bring the separators back, with the NULs shown as
// blanks.
TEST(TextFormats, ShownDateOfAFieldWithoutOneIsBlank) {
    struct shown_case {
        std::string field, shown;
    };
    // The explicit length of 6 keeps the NULs in the field; without it the string would end at the
    // first one.
    for (const auto& c : {shown_case{"910401", "04-01-91"},
                          {std::string(6, '\0'), "        "},
                          {"      ", "        "},
                          {std::string("\0 \0 \0 ", 6), "        "},
                          {std::string("91\0\0\0\0", 6), "  -  -91"}}) {
        SCOPED_TRACE(testing::PrintToString(c.field));
        EXPECT_EQ(shown_date(c.field, '-'), c.shown);
    }
}

TEST(TextFormats, DatesAndTimesFromTheClock) {
    platform::use_test_clock(2026, 3, 4, 9, 7, 5);
    EXPECT_EQ(sys_date(), "03-04-26");
    EXPECT_EQ(sys_time(), "09:07");
    EXPECT_EQ(today_yymmdd(), "260304");
    EXPECT_EQ(minutes_now(), 9 * 60 + 7);
    EXPECT_EQ(seconds_now(), 9 * 3600 + 7 * 60 + 5);
    // The step is in milliseconds and stays below a second, so only millis_now, which counts from
    // midnight, can show it.
    platform::advance_test_clock(250);
    EXPECT_EQ(millis_now(), (9 * 3600 + 7 * 60 + 5) * 1000 + 250);
    // The clock is shared by the whole process, so it is put back for the tests that follow.
    platform::use_real_clock();
}

TEST(TextFormats, PathJoinUpperCasesAndInsertsOneBackslash) {
    struct join_case {
        std::string_view dir, name, out;
    };
    // A directory that already ends in a backslash gets no second one, but an empty directory
    // still gets one, which makes the name a root path.
    constexpr join_case cases[] = {{"C:\\PCB", "PCBOARD.SYS", "C:\\PCB\\PCBOARD.SYS"},
                                   {"C:\\PCB\\", "PCBOARD.SYS", "C:\\PCB\\PCBOARD.SYS"},
                                   {"", "PCBOARD.SYS", "\\PCBOARD.SYS"},
                                   {"c:\\pcb", "$door.bat", "C:\\PCB\\$DOOR.BAT"},
                                   {"C:", "PCBOARD.SYS", "C:\\PCBOARD.SYS"}};
    for (const auto& c : cases) EXPECT_EQ(path_join(c.dir, c.name), c.out) << c.dir;
    // 48 + 1 + 4 = 53 characters, cut to the 50 a joined DOS path may have. path_concat below adds
    // no separator: its parts simply follow one another, upper-cased.
    EXPECT_EQ(path_join(std::string(48, 'D'), "NAME").size(), 50u);
    EXPECT_EQ(path_concat("c:\\x", "7", ".zip"), "C:\\X7.ZIP");
}

// Split at the last separator of either kind, or after a drive: DOS names and Linux paths
// alike.
TEST(TextFormats, FilePartAndDirPart) {
    struct split_case {
        std::string_view in, dir, file;
    };
    // The separator belongs to neither part, but a drive's colon stays with the directory. So
    // "\X.BAT" and a bare "X.BAT" both give an empty directory, and "C:\X" and "C:X" would both
    // give "C:"; a caller cannot tell them apart from dir_part alone.
    constexpr split_case cases[] = {
        {"C:\\PCB\\PCBOARD.SYS", "C:\\PCB", "PCBOARD.SYS"},
        {"C:/DOORS/MENU.TXT", "C:/DOORS", "MENU.TXT"},
        {"DOORS/MENU.TXT", "DOORS", "MENU.TXT"},
        {"/bbs/secret/SYSOP.TXT", "/bbs/secret", "SYSOP.TXT"},
        {"bulls\\sub/news.txt", "bulls\\sub", "news.txt"},
        {"\\PCB\\X.BAT", "\\PCB", "X.BAT"},
        {"\\X.BAT", "", "X.BAT"},
        {"C:\\X", "C:", "X"},
        {"C:MENU.TXT", "C:", "MENU.TXT"},
        {"C:", "C:", ""},
        {"AB", "", "AB"},
        {"menu.txt", "", "menu.txt"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dir_part(c.in), c.dir) << c.in;
        EXPECT_EQ(file_part(c.in), c.file) << c.in;
    }
}

// The name part and the extension are matched apart, position by position, as DOS does.
TEST(TextFormats, WildcardMatch) {
    struct match_case {
        std::string_view pattern, name;
        bool matches;
    };
    // The last dot divides a name, so archive.tar.gz has the extension gz and ARCHIVE.* misses it.
    // A star takes the rest of its part and whatever follows it there is ignored: "A*B*C" accepts
    // AXXBYY. A question mark also accepts the end of the part, so FILE?.TXT takes FILE.TXT, yet
    // "A?C" refuses AC because the ? uses up the C and nothing is left for the last position. A
    // pattern without a dot asks for an empty extension, which is why "*" refuses README.TXT. Case
    // and trailing blanks do not count.
    constexpr match_case cases[] = {
        {"A?C", "ABC", true},
        {"A?C", "AC", false},
        {"A*C", "ABC", true},
        {"A*C", "AC", true},
        {"A*", "AB", true},
        {"A*", "A", true},
        {"*.*", "ANYTHING.AT", true},
        {"*.*", "README", true},
        {"*.*", "", true},
        {"*.", "README", true},
        {"*.", "README.TXT", false},
        {"*.", "LONGNAMEX.TXT", false},
        {"*.TXT", "README.TXT", true},
        {"*.TXT", "readme.txt", true},
        {"*.txt", "README.TXT", true},
        {"*.TXT", "README.TX", false},
        {"*.TXT", "README.TXT2", false},
        {"*.EXE", "TRADE.EXE", true},
        {"*.EXE", "TRADE.SH", false},
        {"*", "README", true},
        {"*", "README.TXT", false},
        {"README.*", "README.TXT", true},
        {"README.*", "README", true},
        {"README.*", "READMEX.TXT", false},
        {"?", "A", true},
        {"?", "", true},
        {"?", "AB", false},
        {"FILE?.TXT", "FILE1.TXT", true},
        {"FILE?.TXT", "FILE.TXT", true},
        {"FILE?.TXT", "FILE12.TXT", false},
        {"?EWS.TXT", "NEWS.TXT", true},
        {"?EWS.TXT", "EWS.TXT", false},
        {"*.T?", "NEWS.T", true},
        {"*.T?", "NEWS.TX", true},
        {"*.T?", "NEWS.TXT", false},
        {"ABC", "abc", true},
        {"ABC", "ABCD", false},
        {"*X", "AX", true},
        {"*X", "AX.TXT", false},
        {"A*B*C", "AXXBYY", true},
        {"B*", "AB", false},
        {"AB ", "AB", true},
        {"AB", "AB  ", true},
        {"*.GZ", "archive.tar.gz", true},
        {"ARCHIVE.*", "archive.tar.gz", false},
        {"*.*", ".profile", true},
        {"*.PROFILE", ".profile", true},
        {"", "", true},
        {"", "A", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

// The digits are gathered from anywhere in the text and read as one number, so a sign is lost and
// "1 2 3" is 123. digits_value gives 0 both for no digits and for too large a number; use
// digits_number where these must differ from a real 0.
TEST(TextFormats, DigitsValueDropsEverythingButDigits) {
    EXPECT_EQ(digits_value("2,400 BPS"), 2400);
    EXPECT_EQ(digits_value(""), 0);
    EXPECT_EQ(digits_value("minus 5"), 5);
    EXPECT_EQ(digits_value("-5"), 5);
    EXPECT_EQ(digits_value("2147483647"), 2147483647);
    EXPECT_EQ(digits_value("2147483648"), 0);              // beyond 32 bits: not a number
    EXPECT_EQ(digits_number("2147483648"), std::nullopt);  // which digits_number tells apart
    EXPECT_EQ(digits_number("1 2 3"), 123);
    EXPECT_EQ(digits_value16("65537"), 1);  // the low 16 bits
    // The same 16 bits read as signed: 40000 - 65536 = -25536. digits_value_word reads them
    // unsigned and keeps 40000.
    EXPECT_EQ(digits_value16("40000"), -25536);
    EXPECT_EQ(digits_value_word("40000"), 40000);
    EXPECT_EQ(digits_number("a0b"), 0);
    EXPECT_FALSE(digits_number("none"));
    EXPECT_FALSE(digits_number("99999999999999999999999"));  // too large, not 0
    EXPECT_TRUE(has_digits("a0b"));
    EXPECT_FALSE(has_digits("none"));
}

// Padding also cuts, so the result has exactly the width asked for, within 0 to 80. The trims take
// control characters along with blanks, upcase_str leaves bytes above ASCII alone, and char_pos
// counts from 1 so that 0 can mean not found.
TEST(TextFormats, PadToAndTrims) {
    EXPECT_EQ(pad_to("ABC", 5), "ABC  ");
    EXPECT_EQ(pad_to("ABCDEF", 3), "ABC");
    EXPECT_EQ(pad_to("A", 100).size(), 80u);
    EXPECT_EQ(pad_to("A", -1), "");
    EXPECT_EQ(rtrim(std::string("AB \t\x01 ", 6)), "AB");
    EXPECT_EQ(ltrim(" \x1f AB "), "AB ");
    EXPECT_EQ(upcase_str("abz{\x84}"), "ABZ{\x84}");
    EXPECT_EQ(char_pos('C', "ABC"), 3);
    EXPECT_EQ(char_pos('X', "ABC"), 0);
}

// Halves round away from zero, and a negative value that rounds to zero loses its minus. Width is
// a minimum filled with blanks on the left, while 1e30, with 31 digits, is cut to 20 characters.
TEST(TextFormats, NumbersAsText) {
    EXPECT_EQ(int_text(-32768), "-32768");
    EXPECT_EQ(word_text(65535), "65535");
    EXPECT_EQ(long_text(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(hex4(0x1a), "001A");
    EXPECT_EQ(hex4(0xBEEF), "BEEF");
    EXPECT_EQ(real_text(2.5, 0, 0), "3");
    EXPECT_EQ(real_text(-2.5, 0, 0), "-3");
    EXPECT_EQ(real_text(-0.3, 0, 0), "0");
    EXPECT_EQ(real_text(3.14159, 8, 2), "    3.14");
    EXPECT_EQ(real_text(1e30, 0, 0).size(), 20u);
}

// MBF bytes: mantissa least significant first, sign in the top bit of the last mantissa
// byte, then the exponent with bias 129 (0 is zero).
TEST(TextFormats, MbfConversions) {
    struct single_case {
        mbf_single bytes;
        std::int32_t value;
        std::string_view text;
    };
    // The 2.5 case: exponent 0x82 is 130 - 129 = 1, and 0x20 in the top mantissa byte adds a
    // quarter to the implied 1, so 1.25 * 2 = 2.5. The text rounds where the value truncates, and
    // a number beyond 32 bits has the value 0 although its text still shows digits.
    const single_case singles[] = {
        {{0x00, 0x00, 0x00, 0x00}, 0, "0"},
        {{0x00, 0x00, 0x00, 0x81}, 1, "1"},
        {{0x00, 0x00, 0x80, 0x81}, -1, "-1"},
        {{0x00, 0x00, 0x20, 0x82}, 2, "3"},  // 2.5 rounds to 3, truncates to 2
        {{0x00, 0x00, 0x00, 0x88}, 128, "128"},
        {{0x00, 0x00, 0x00, 0xA1}, 0, "4294967296"},  // 2^32: beyond a 32-bit number
        {{0x00, 0x00, 0x00, 0xB0}, 0, "1407374883"},  // 2^47, cut to 10 characters
    };
    for (const auto& c : singles) {
        EXPECT_EQ(mbf_single_value(c.bytes), c.value) << c.text;
        EXPECT_EQ(mbf_single_text(c.bytes), c.text);
    }
    // 1572864 bytes = 1.5 * 2^20.
    mbf_double dl = {0, 0, 0, 0, 0, 0, 0x40, 0x95};
    EXPECT_EQ(mbf_double_value(dl), 1572864);
    EXPECT_EQ(kbytes_text(dl), "1536k");
    // The double keeps only its five most significant mantissa bytes.
    mbf_double low = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0x81};
    EXPECT_EQ(real48_value(real48_from(low)), 1.0);
    EXPECT_EQ(real48_from(low), (real48{0x81, 0, 0, 0, 0, 0}));
    mbf_double negative = {0, 0, 0, 0, 0, 0, 0x80, 0x8B};  // -1024
    EXPECT_EQ(kbytes_text(negative), "-1k");
    mbf_double huge = {0, 0, 0, 0, 0, 0, 0, 0xC0};  // 2^63
    EXPECT_EQ(mbf_double_value(huge), 0);
}

// Bit n is bit n % 8 of byte n / 8, lowest bit first: 9 is bit 1 of byte 1, value 2, and 39 is the
// top bit of the fifth byte, the last one here. Clearing a bit leaves its neighbours alone.
TEST(TextFormats, BitsAndFlags) {
    std::uint8_t bytes[5] = {};
    set_bit(bytes, 0, true);
    set_bit(bytes, 9, true);
    set_bit(bytes, 39, true);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(bytes[4], 0x80);
    set_bit(bytes, 9, false);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_TRUE(any_bits(0x103, 0x201));
    EXPECT_FALSE(any_bits(0x100, 0x100));  // only the low bytes count
}

TEST(TextFormats, EnvOnIgnoresCase) {
    ::setenv("PORTICO_TEST_FLAG", "on", 1);
    EXPECT_TRUE(env_on("PORTICO_TEST_FLAG"));
    ::setenv("PORTICO_TEST_FLAG", "ON ", 1);
    // The whole value must be the word: a trailing blank is not trimmed and turns the flag off, as
    // an unset variable does.
    EXPECT_FALSE(env_on("PORTICO_TEST_FLAG"));
    ::unsetenv("PORTICO_TEST_FLAG");
    EXPECT_FALSE(env_on("PORTICO_TEST_FLAG"));
}

// A saved text tells unset from empty. saved_or_empty is the way to read one that may have been
// freed, since dereferencing it then is not allowed.
TEST(TextFormats, SavedTexts) {
    saved_text t;
    EXPECT_FALSE(t.has_value());
    savestr(t, "C:\\PCB\\CALLER");
    appendstr(t, "3");
    EXPECT_EQ(*t, "C:\\PCB\\CALLER3");
    freestr(t);
    EXPECT_FALSE(t.has_value());
    EXPECT_EQ(saved_or_empty(t), "");
}

// Whatever exceeds the capacity is dropped silently, on assignment, on appending and on copying
// into a narrower text.
TEST(TextFormats, FixedTextsKeepTheirFirstCharacters) {
    pstr<5> s = "ABCDEFG";
    EXPECT_EQ(s, "ABCDE");
    s = "AB";
    s += "CDEF";
    EXPECT_EQ(s, "ABCDE");
    s += 'X';
    EXPECT_EQ(s.size(), 5u);
    pstr<3> t = s;
    EXPECT_EQ(t, "ABC");
    // The length is counted, not marked by a terminator, so NUL and 0x1A are ordinary content.
    pstr<255> bytes = std::string_view("\0\x1a\xff", 3);
    EXPECT_EQ(bytes.size(), 3u);
}
