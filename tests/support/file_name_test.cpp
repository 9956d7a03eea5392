// File names: DOS names keep their DOS widths, Linux paths their full length.
#include "support/file_name.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <array>

#include "caller/caller_state.h"
#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "platform/os/clock.h"
#include "support/checked_io.h"
#include "support/dos_files.h"
#include "support/paths.h"

namespace {

// The width follows the form of the name: a drive letter, or no '/' at all, makes it a DOS name
// held to the 64 of the template argument, while other names with a '/' are held only to
// longest_path.
TEST(FileName, DosNamesKeepTheirWidthLinuxPathsTheirLength) {
    const std::string deep = "/srv/" + std::string(120, 'd') + "/USERS";
    struct name_case {
        std::string name;
        std::size_t kept;
    };
    const name_case cases[] = {
        {"C:\\" + std::string(80, 'A'), 64},    // a DOS name
        {std::string(80, 'B'), 64},             // relative, no '/': DOS
        {deep, deep.size()},                    // a Linux path
        {"users/" + std::string(80, 'u'), 86},  // relative with '/'
        {"C:/" + std::string(80, 'c'), 64},     // a drive: DOS, whatever the slashes
        {"/" + std::string(5000, 'x'), support::longest_path},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        support::file_name<64> f = c.name;
        EXPECT_EQ(f.size(), c.kept);
        EXPECT_EQ(f.view(), std::string_view(c.name).substr(0, c.kept));
        f += "MORE";
        // Appending obeys the same limit as construction: a DOS name full at 64 stays there, the
        // 131-character deep path grows to 135, and the path already at longest_path cannot grow.
        EXPECT_EQ(f.size(), std::min(c.kept == 64 ? 64 : c.kept + 4, support::longest_path));
    }
    // 5 + 60 characters, a separator and the 11 of PCBOARD.DAT make 77, kept whole. The DOS join
    // below would be 3 + 60 + 1 + 11 = 75 and is cut at 50.
    EXPECT_EQ(support::path_join("/srv/" + std::string(60, 'p'), "PCBOARD.DAT").size(), 77u);
    EXPECT_EQ(support::path_join("C:\\" + std::string(60, 'p'), "PCBOARD.DAT").size(), 50u);
}

TEST(FileName, RecordOfAFileDeepInATreeIsRead) {
    fixtures::temp_dir dir;
    std::string folder = std::string(70, 'n') + "/" + std::string(70, 'm');
    dir.write(folder + "/USERS", std::string(400, 'a') + std::string(400, 'b'));
    fixtures::reset_modules();
    std::array<char, 400> record{};
    // Records count from 0 and take their size from the buffer, so record 1 starts at offset 400,
    // where the b's begin.
    support::read_record(dir.at(folder + "/USERS"), 1, record);
    EXPECT_EQ(std::string(record.data(), record.size()), std::string(400, 'b'));
    EXPECT_EQ(support::current_file_name, dir.at(folder + "/USERS"));
    platform::use_real_clock();
}

}  // namespace
