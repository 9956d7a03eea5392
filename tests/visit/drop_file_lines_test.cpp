// The values of a drop file's lines: how numbers and yes/no lines are read, and how a
// changed value goes back in the form its line had.
#include <gtest/gtest.h>

#include "visit/drop_file_lines.h"

using namespace visit;

namespace {

// Tables of sample lines pin down how a drop file's text becomes values and how values become text
// again. leading_integer, is_number, saturated and flag_value cover the way in. number_in_form and
// flag_in_form cover the way back, with the old line as the pattern for the new one. The last two
// tests go through drop_file_text, which keeps lines with their ends, maps layout numbers to
// stored lines and leaves a line alone when its field still matches it.
TEST(DropFileValues, NumbersAndWholeNumbers) {
    struct number_case {
        std::string line;
        std::int64_t leading;
        bool whole;
    };
    const number_case cases[] = {
        {"45", 45, true},
        {" 45 ", 45, true},
        {"\t-3", -3, true},
        {"+7", 7, true},
        {"8  { Databits }", 8, false},
        {"x42", 0, false},
        {"", 0, false},
        {"-", 0, false},
        {"1000000", 1000000, true},
        {"99999999999999999999", 2147483647, true},  // stays at the 32-bit limit
        {"-99999999999999999999", -2147483647, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.line + "'");
        EXPECT_EQ(leading_integer(c.line), c.leading);
        EXPECT_EQ(is_number(c.line), c.whole);
    }
    // Out-of-range numbers stop at the nearest limit of the target type. A plain cast would wrap
    // instead: 300 would become 44 in 8 bits, and -3 would become 65533 in 16 unsigned bits.
    EXPECT_EQ(saturated<std::int16_t>(1000000), 32767);
    EXPECT_EQ(saturated<std::uint16_t>(1000000), 65535);
    EXPECT_EQ(saturated<std::uint16_t>(-3), 0);
    EXPECT_EQ(saturated<std::uint8_t>(300), 255);
    EXPECT_EQ(saturated<std::int16_t>(-40000), -32768);
}

TEST(DropFileValues, YesNoLines) {
    struct flag_case {
        std::string line;
        std::optional<bool> value;
    };
    // Outer blanks and case are ignored, but the rest must match a known word in full. nullopt
    // keeps an unreadable line such as "01" apart from a plain no.
    const flag_case cases[] = {
        {"Y", true},
        {" Y", true},
        {"y ", true},
        {"YES", true},
        {"True", true},
        {"T", true},
        {"-1", true},
        {"1", true},
        {"N", false},
        {"no", false},
        {"FALSE", false},
        {" F", false},
        {"0", false},
        {"", std::nullopt},
        {"YEP", std::nullopt},
        {"01", std::nullopt},
        {"-1 0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.line + "'");
        EXPECT_EQ(flag_value(c.line), c.value);
    }
}

TEST(DropFileValues, ChangedValuesKeepTheFormOfTheirLine) {
    struct number_case {
        std::string line;
        std::int64_t value;
        std::string back;
    };
    const number_case numbers[] = {
        {"45", 30, "30"},
        {" 45", 30, " 30"},  // a host's leading blank
        {"  12  ", 100, "  100  "},
        {"045", 7, "007"},  // zeros to the width
        {"045", 1234, "1234"},
        {"+5", 3, "+3"},
        {"+5", -3, "-3"},
        {"-1", 0, "0"},
        {"8  { Databits }", 7, "7  { Databits }"},
        {"", 5, "5"},  // no number: the value alone
        {"x42", -5, "-5"},
    };
    for (const auto& c : numbers) {
        SCOPED_TRACE("'" + c.line + "'");
        EXPECT_EQ(number_in_form(c.line, c.value), c.back);
    }
    struct flag_case {
        std::string line;
        bool on;
        std::string back;
    };
    // Words keep their case and their short or long form. Digits and unreadable lines get -1 or 0.
    const flag_case flags[] = {
        {"Y", false, "N"},        {"n", true, "y"},        {" TRUE ", false, " FALSE "},
        {"True", false, "False"}, {"false", true, "true"}, {"T", false, "F"},
        {"YES", false, "NO"},     {"0", true, "-1"},       {"1", false, "0"},
        {"-1", false, "0"},       {"", true, "-1"},        {"maybe", false, "0"},
    };
    for (const auto& c : flags) {
        SCOPED_TRACE("'" + c.line + "'");
        EXPECT_EQ(flag_in_form(c.line, c.on), c.back);
    }
}

TEST(DropFileText, ALineTheHostLeavesOut) {
    drop_file_text f;
    for (std::string t : {"one", "three", "four"}) f.lines.push_back({t, "\r\n"});
    f.left_out = 2;
    EXPECT_EQ(f.line(1), "one");
    EXPECT_FALSE(f.has(2));
    EXPECT_EQ(f.line(2), "");
    EXPECT_EQ(f.line(3), "three");
    EXPECT_EQ(f.line(4), "four");
    EXPECT_FALSE(f.has(5));
    EXPECT_EQ(f.line_count(), 4u);
    f.set(2, "two");  // the file keeps its own layout
    // Setting a line past the end adds nothing, just like setting the left-out line, so the size
    // stays 3.
    f.set(5, "five");
    f.set(4, "FOUR");
    ASSERT_EQ(f.lines.size(), 3u);
    EXPECT_EQ(f.lines[2].text, "FOUR");
    EXPECT_EQ(f.lines[2].end, "\r\n");
}

TEST(DropFileText, FieldsGoBackOnlyWhenChangedAndNeverGrow) {
    drop_file_text f;
    f.lines = {{"JOHN Q PUBLIC AND MORE", "\n"}, {"SECRET", "\n"}};
    std::array<char, 10> name;
    std::string_view as_read = "JOHN Q PUB";
    std::copy(as_read.begin(), as_read.end(), name.begin());
    // The field equals the first 10 characters of the line, so it counts as unchanged and the
    // longer name survives.
    f.update_field(1, name);
    EXPECT_EQ(f.line(1), "JOHN Q PUBLIC AND MORE");
    std::array<char, 12> password;
    password.fill(' ');
    std::string_view other = "OTHERPASSWORD";
    std::copy(other.begin(), other.begin() + 12, password.begin());
    f.update_field(2, password);
    // The 12-character field is cut to the 6 characters that "SECRET" had.
    EXPECT_EQ(f.line(2), "OTHERP");
}

}  // namespace
