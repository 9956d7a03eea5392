// DOS names on the Linux file system.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fixtures/temp_dir.h"
#include "platform/dos/dos_names.h"

using platform::map_dos_name;

namespace {

TEST(DosNames, MapsBackslashesDrivesAndCase) {
    fixtures::temp_dir dir;
    // The mixed case of Users matters: neither DOS spelling below, all capitals or all small,
    // equals it, so the expected path can only come from the name found on disk.
    dir.write("pcb/Users", "");
    dir.write("pcb/sub dir/file.txt", "");
    ::setenv("DRIVE_C", dir.path().c_str(), 1);
    ::setenv("DRIVE_D", (dir.path() + "/").c_str(), 1);
    ::unsetenv("DRIVE_Z");
    struct name_case {
        std::string dos;
        std::uint16_t error;
        std::string path;
    };
    const name_case cases[] = {
        {"C:\\PCB\\USERS", 0, dir.at("pcb/Users")},
        {"c:\\pcb\\users", 0, dir.at("pcb/Users")},
        {"C:PCB\\USERS", 0, dir.at("pcb/Users")},
        {"D:\\PCB\\SUB DIR\\FILE.TXT", 0, dir.at("pcb/sub dir/file.txt")},
        {"C:\\PCB\\NEW\\NAME.TXT", 0, dir.at("pcb/NEW/NAME.TXT")},  // as given when absent
        {"C:\\PCB\\..\\PCB\\USERS", 0, dir.at("pcb/../pcb/Users")},
        {"C:\\", 0, dir.path()},
        {"Z:\\PCB\\USERS", platform::dos_invalid_drive, ""},
        {"RELATIVE\\NAME", 0, "RELATIVE/NAME"},
        {"", 0, "."},
    };
    for (const auto& c : cases) {
        platform::host_name h = map_dos_name(c.dos);
        EXPECT_EQ(h.error, c.error) << c.dos;
        // On an error only the code is checked; the path in such a row is a filler.
        if (!c.error) {
            EXPECT_EQ(h.path, c.path) << c.dos;
        }
    }
    // A host path is looked up without regard to case from the root.
    std::string upper;
    for (char ch : dir.path()) upper += static_cast<char>(std::toupper(ch));
    // No drive letter here, so even the temporary directory's own parts must be matched without
    // case.
    EXPECT_EQ(map_dos_name(upper + "\\PCB\\USERS").path, dir.at("pcb/Users"));
    ::unsetenv("DRIVE_C");
    ::unsetenv("DRIVE_D");
}

TEST(DosNames, CaseFoldsAsciiOnly) {
    EXPECT_TRUE(platform::same_name_ignoring_case("Door.Sys", "DOOR.SYS"));
    // These are the small and capital a-umlaut, which a fold covering all of CP437 would make
    // equal.
    EXPECT_FALSE(platform::same_name_ignoring_case("\x84", "\x8e"));  // CP437 letters differ
    EXPECT_FALSE(platform::same_name_ignoring_case("A", "AB"));
}

}  // namespace
