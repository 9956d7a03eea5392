// Display files: the variant search, the reading of the file, control lines, listing
// mode, page pauses, long lines, help topics and a memory pool too small for a buffer.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "display/display_file.h"
#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "fixtures/typed_keys.h"
#include "platform/dos/dos_memory.h"
#include "platform/os/clock.h"
#include "support/dos_files.h"
#include "support/dos_memory.h"
#include "support/strings.h"
#include "term/output.h"

using display::display_file;
using display::display_mode;

namespace {

class DisplayFile : public testing::Test {
  protected:
    void SetUp() override {
        fixtures::reset_modules();
        fixtures::start_visit(600);
        caller::security_level = 10;
        caller::caller_name = "JOE";
        caller::user.page_length = 10;
        caller::pcbsys.display_flag = {' ', '0'};  // the capture file shows what went out
        typed.emplace();
    }
    void TearDown() override {
        typed.reset();
        ::unsetenv("DOSMEM");
        platform::use_real_clock();
    }

    fixtures::typed_keys& keys() { return *typed; }

    // What showing the contents as a display file writes.
    std::string show(std::string_view contents, display_mode mode = display_mode::plain) {
        dir.write("SHOW", contents);
        keys().shown();
        display_file(dir.at("SHOW"), mode);
        return keys().shown();
    }

    fixtures::temp_dir dir;
    std::optional<fixtures::typed_keys> typed;  // after the modules' reset, which closes files
};

std::string lower(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// The handle the next open gets: a display that left its file open moves it on.
int next_handle(const std::string& path) {
    int h = support::dos_open(path, 0);
    support::dos_close(h);
    return h;
}

TEST_F(DisplayFile, VariantsInOrderOfPreference) {
    struct variant_case {
        std::string name;
        int level;
        bool graphics;
        std::string language;
        std::vector<std::string> order;  // each file is found once those before are gone
        std::vector<std::string> never;  // present throughout, never chosen
    };
    const variant_case cases[] = {
        {"NEWS",
         10,
         true,
         ".FRE",
         {"010SG.FRE", "NEWSG.FRE", "010SG", "NEWSG", "010S.FRE", "NEWS.FRE", "010S", "NEWS"},
         {}},
        {"NEWS", 10, false, ".FRE", {"010S.FRE", "NEWS.FRE", "010S", "NEWS"}, {"NEWSG"}},
        {"WIKCHAT", 10, true, "", {"010CHATG", "WIKCHATG", "010CHAT", "WIKCHAT"}, {}},
        // The "G" falls beyond eight characters of base name or four of extension.
        {"WIKSCRN1",
         10,
         true,
         ".FRE",
         {"010SCRN1.FRE", "WIKSCRN1.FRE", "010SCRN1", "WIKSCRN1"},
         {"WIKSCRN1G"}},
        {"MENU.TXT", 10, true, "", {"MENU.TXT", "010U.TXT"}, {"MENU.TXTG", "MENUG.TXT"}},
        {"NEWS", 5, false, "", {"005S", "NEWS"}, {}},
        {"NEWS", 1000, false, "", {"100S", "NEWS"}, {"1000S"}},
        // A name whose third character is a digit has no security variant.
        {"NE5S", 10, false, "", {"NE5S"}, {"010S"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " level " + std::to_string(c.level) + " language " + c.language);
        fixtures::temp_dir files;
        caller::security_level = static_cast<std::int16_t>(c.level);
        caller::graphics_on = c.graphics;
        caller::language = c.language;
        // Written in lower case: the lookup finds them whatever the case.
        for (const auto* list : {&c.order, &c.never})
            for (const auto& f : *list) files.write(lower(f), f);
        const std::string color = c.graphics ? "\x1b[0m" : "";
        for (const auto& expected : c.order) {
            keys().shown();
            display::show_display_file(files.at(c.name));
            EXPECT_EQ(keys().shown(), color + expected);
            std::filesystem::remove(files.at(lower(expected)));
        }
        display::show_display_file(files.at(c.name));
        EXPECT_EQ(keys().shown(), "");
    }
}

TEST_F(DisplayFile, LineEndsAndTheEndOfTheFile) {
    struct ending_case {
        std::string contents;
        std::string shown;
    };
    const ending_case cases[] = {
        {"first\r\nlast", "first\r\nlast"},              // no final line feed, no line end
        {"a\rb\n\n", "ab\r\n\r\n"},                      // carriage returns anywhere ignored
        {"first\nlast\x1a\nhidden\n", "first\r\nlast"},  // ^Z ends the file
        {"\x1a", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents);
        EXPECT_EQ(show(c.contents), c.shown);
    }
}

TEST_F(DisplayFile, ReadErrorEndsTheFile) {
    // Opens, but reading its first bytes fails.
    const std::uint32_t free_before = support::dos_maxavail();
    keys().shown();
    display::show_display_file("/proc/self/mem");
    const std::string shown = keys().shown();
    EXPECT_TRUE(shown.starts_with(" DOS error [")) << shown;
    EXPECT_TRUE(shown.ends_with("] on file [/proc/self/mem] during [READ]\r\n")) << shown;
    EXPECT_EQ(support::dos_maxavail(), free_before);
}

TEST_F(DisplayFile, NoMacrosTogglesAndColourCodesStay) {
    caller::graphics_on = true;
    EXPECT_EQ(show("$NAME$\n$NOMACS$\n$NAME$ @X1Fblue\n$NOMACS$\n$NAME$\n"),
              "\x1b[0m"
              "JOE\r\n"
              "\r\n"
              "$NAME$ \x1b[0;1;44mblue\r\n"
              "\r\n"
              "JOE\r\n");
}

TEST_F(DisplayFile, ColourCodesWithoutGraphicsAreRemoved) {
    // Lower-case digits and letters beyond F do not convert either; an unfinished code
    // goes with the macros.
    EXPECT_EQ(show("@X1Fred @X1fand @XGGmore @X\n"), "red and more \r\n");
}

TEST_F(DisplayFile, ListingModeTakesEveryLineAsText) {
    EXPECT_EQ(show(";$NAME$ here\n$NOMACS$\n$NAME$\n;\n", display_mode::listing),
              " JOE here\r\n$NOMACS$\r\nJOE\r\n \r\n");
    EXPECT_EQ(show(";$NAME$ here\n"), ";JOE here\r\n");
}

TEST_F(DisplayFile, StoppedDisplayShowsNothing) {
    term::line_count = term::line_count_stopped;  // "N" at the previous "More:"
    EXPECT_EQ(show("text\n"), "");
    EXPECT_EQ(term::line_count, term::line_count_stopped);
}

TEST_F(DisplayFile, PagePausesAndStops) {
    std::string ten, ten_shown;
    for (int i = 1; i <= 10; ++i) {
        ten += "line" + std::to_string(i) + "\n";
        ten_shown += "line" + std::to_string(i) + "\r\n";
    }
    term::line_count = 1;
    keys().type("n\r");
    std::string shown = show(ten + "eleven\ntwelve\n");
    // The pause comes before the eleventh line; after "N" one more line end goes out.
    const std::size_t pause = shown.find("More:");
    ASSERT_NE(pause, std::string::npos);
    EXPECT_EQ(shown.substr(0, shown.rfind('\n', pause) + 1), ten_shown);
    EXPECT_EQ(shown.find("eleven"), std::string::npos);
    EXPECT_TRUE(shown.ends_with(" \r\r\n"));
    EXPECT_EQ(term::line_count,
              term::line_count_stopped);  // that line end leaves the display stopped
}

TEST_F(DisplayFile, LongLinesGoOutInPieces) {
    // A piece is expanded on its own: a token cut by the 201st character stays as it is.
    const std::string whole = "$NAME$" + std::string(294, 'a');
    const std::string cut = std::string(199, 'a') + "$NAME$" + std::string(95, 'b');
    EXPECT_EQ(show(whole + "\n" + cut + "\n"),
              "JOE" + std::string(294, 'a') + "\r\n" + cut + "\r\n");

    // "N" at a pause inside a long line: nothing of the line, and the display ends.
    term::line_count = 10;  // the page fills with the first line
    keys().type("n\r");
    std::string shown = show("short\n" + std::string(300, 'x') + "\nafter\n");
    EXPECT_TRUE(shown.starts_with("short\r\n"));
    EXPECT_EQ(shown.find('x'), std::string::npos);
    EXPECT_EQ(shown.find("after"), std::string::npos);
}

TEST_F(DisplayFile, MegabyteWithoutLineFeed) {
    std::string contents(1 << 20, ' ');
    for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>('A' + i % 26);
    const std::uint32_t free_before = support::dos_maxavail();
    term::line_count = 1;  // no line end goes out, so no pause comes
    const std::string shown = show(contents);
    EXPECT_EQ(shown.size(), contents.size());
    EXPECT_TRUE(shown == contents);
    EXPECT_EQ(support::dos_maxavail(), free_before);
    EXPECT_EQ(term::line_count, 1);
}

TEST_F(DisplayFile, HelpTopics) {
    const std::string help =
        "Welcome to help\n"
        "~\n"
        ":DOORS\n"
        "Doors text\n"
        "~\n"
        ":DOORS LIST\n"
        "The list\n"
        "~\n"
        ":MENU\n"
        "Menu text\n"
        "~~\n";
    struct help_case {
        std::string title;
        std::string contents;
        display_mode mode;
        std::string input_line;
        std::string keys;
        std::string shown;
    };
    const help_case cases[] = {
        {"a topic waiting in input_line, then a subtopic", help, display_mode::help, "DOOR",
         "list\r\r",
         "\r\nDoors text\r\n"
         "[DOORS] Subtopic: (Enter)=none? list\r\n"
         "\r\nThe list\r\n"
         "[DOORS LIST] Subtopic: (Enter)=none? \r\n\r\n"},
        {"a page ends with a pause and the help starts again", help, display_mode::help, "",
         "menu\r\r\r",
         "Welcome to help\r\n"
         "Topic: (Enter)=none? menu\r\n"
         "\r\nMenu text\r\n"
         "\r\nPress (Enter) to continue: \r" +
             std::string(28, ' ') +
             "\r\r\n"
             "Welcome to help\r\n"
             "Topic: (Enter)=none? \r\n\r\n"},
        {"no heading matches", help, display_mode::help, "XYZ", "\r",
         "Sorry, help topic not available.\r\n"
         "Welcome to help\r\n"
         "Topic: (Enter)=none? \r\n\r\n"},
        {"an empty answer ends the display", "intro\n~\nafter\n", display_mode::help, "", "\r",
         "intro\r\nTopic: (Enter)=none? \r\n\r\n"},
        {"$HELPFILE$ turns a plain display into help", "$HELPFILE$\nText\n~\n:X\nhidden\n",
         display_mode::plain, "X", "\r", "\r\nText\r\nTopic: (Enter)=none? \r\n\r\n"},
        {"a prompt on the last line without a line feed", ":A\nA text\n~", display_mode::help, "",
         "a\r\r",
         "\r\nA text\r\n"
         "Topic: (Enter)=none? a\r\n"
         "\r\nA text\r\n"
         "[A] Subtopic: (Enter)=none? \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        caller::input_line = c.input_line;
        keys().type(c.keys);
        EXPECT_EQ(show(c.contents, c.mode), c.shown);
    }
}

TEST_F(DisplayFile, HelpInsideADisplayHasItsOwnState) {
    // "?" at the outer display's "More:" shows WIKMORE from the current directory.
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    dir.write("WIKMORE", "More help\n~\n");
    ::setenv("DOSMEM", "64", 1);  // buffers of 16 and 12 bytes: both refill often
    platform::init_dos_memory();
    std::string lines;
    for (int i = 1; i <= 14; ++i) lines += "outer line " + std::to_string(i) + "\n";
    term::line_count = 1;
    keys().type("?\r\ry\r");
    std::string shown = show(lines);
    std::filesystem::current_path(cwd);
    const std::size_t help = shown.find("More help\r\nTopic:");
    ASSERT_NE(help, std::string::npos);
    EXPECT_LT(shown.find("outer line 10\r\n"), help);
    EXPECT_GT(shown.find("outer line 11\r\n"), help);
    EXPECT_TRUE(shown.ends_with("outer line 14\r\n"));
    EXPECT_EQ(support::dos_maxavail(), 64u);
}

TEST_F(DisplayFile, TooLittleMemoryForABuffer) {
    support::savestr(caller::caller_log, dir.at("CALLER"));
    dir.write("SHOW", "text\n");
    const int handle = next_handle(dir.at("SHOW"));
    ::setenv("DOSMEM", "4", 1);
    platform::init_dos_memory();
    EXPECT_EQ(show("text\n"), "Can't allocate DISPLAY_FILE buffer!\r\n");
    EXPECT_EQ(dir.read("CALLER"),
              support::pad_to("      Can't allocate DISPLAY_FILE buffer!", 62) + "\r\n");
    EXPECT_EQ(next_handle(dir.at("SHOW")), handle);  // the file was closed again

    // The smallest pool with room: a four-byte buffer still shows all of the file.
    ::setenv("DOSMEM", "16", 1);
    platform::init_dos_memory();
    EXPECT_EQ(show("one\r\ntwo @X1F\nthree"), "one\r\ntwo \r\nthree");
}

TEST_F(DisplayFile, RunsOfTextReadAsByteByByte) {
    std::mt19937 rng(437);
    // Runs of plain text between the bytes that mean more, colour codes cut at every
    // place, and lines about the 200-character limit.
    const std::vector<std::string> pieces = {"plain text ",
                                             std::string(150, 'r'),
                                             std::string(199, 's'),
                                             "\n",
                                             "\r\n",
                                             "\r",
                                             "@X1F",
                                             "@X",
                                             "@",
                                             "X",
                                             "1F",
                                             "@X@X1F",
                                             "@@X0",
                                             "7",
                                             "$NAME$",
                                             "$NOMACS$\n",
                                             "$HELPFILE$\n",
                                             "~\n",
                                             ":TOPIC\n",
                                             "\x1b[1;33m",
                                             "\x1a",
                                             "\xB0\xB1\xDB"};
    const display_mode modes[] = {display_mode::plain, display_mode::listing, display_mode::help};
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::string contents;
        const int count = std::uniform_int_distribution<int>(1, 60)(rng);
        for (int i = 0; i < count; ++i)
            contents +=
                pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
        const display_mode mode = modes[round % 3];
        const bool graphics = round % 2 == 0;
        const int page_length = round % 4 == 0 ? 0 : 10;
        std::string shown[2];
        std::int16_t line_count[2];
        for (bool in_runs : {true, false}) {
            display::read_in_runs = in_runs;
            caller::graphics_on = graphics;
            caller::user.page_length = static_cast<std::uint8_t>(page_length);
            caller::input_line = round % 3 == 0 ? "TOPIC" : "";
            term::line_count = 1;
            keys().type("\rtopic\r\ry\r\rns\r\r\r");
            shown[in_runs] = show(contents, mode);
            line_count[in_runs] = term::line_count;
            // What the keys did not use is not left for the next round.
            typed.reset();
            SetUp();
        }
        EXPECT_EQ(shown[true], shown[false]) << testing::PrintToString(contents);
        EXPECT_EQ(line_count[true], line_count[false]);
    }
}

TEST_F(DisplayFile, RandomBytes) {
    std::mt19937 rng(20261221);
    // Bytes the reader treats specially turn up often, among any others.
    const std::string special = "\n\r\x1a~:@X$1F;NOMACSHELPFILE";
    const display_mode modes[] = {display_mode::plain, display_mode::listing, display_mode::help};
    const std::uint32_t free_before = support::dos_maxavail();
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::string contents(std::uniform_int_distribution<std::size_t>(0, 3000)(rng), '\0');
        for (char& ch : contents) {
            int r = std::uniform_int_distribution<int>(0, 3)(rng);
            ch = r == 0 ? special[std::uniform_int_distribution<std::size_t>(
                              0, special.size() - 1)(rng)]
                        : static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
        }
        caller::graphics_on = round % 2 == 0;
        caller::input_line = round % 3 == 0 ? "X" : "";
        term::line_count = 1;
        keys().type("x\r\r\ry\rn\r\r");
        dir.write("SHOW", contents);
        const int handle = next_handle(dir.at("SHOW"));
        display_file(dir.at("SHOW"), modes[round % 3]);
        EXPECT_EQ(support::dos_maxavail(), free_before);
        EXPECT_EQ(next_handle(dir.at("SHOW")), handle);
        EXPECT_LT(term::line_count, term::line_count_aborted);
        if (caller::end_requested) {  // the keys ran out and the visit timed out
            typed.reset();
            SetUp();
        }
    }
}

}  // namespace
