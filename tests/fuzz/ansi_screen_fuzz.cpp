// The local screen's ANSI interpreter on an 80x25 screen: any bytes, in any cuts, leave
// the window on the screen and the cursor inside the window.
#include "fuzz_harness.h"
#include "platform/pc/pc_screen.h"
#include "term/ansi_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::start_case();
    std::string_view bytes = fuzz::bytes_of(data, size);
    // The first byte cuts the rest in two, as two writes would.
    std::size_t cut = size ? data[0] % (size + 1) : 0;
    fuzz::run([&] {
        term::ansi_flush(bytes.substr(0, cut));
        term::ansi_flush(bytes.substr(cut));
    });
    using namespace platform;
    if (window_x1 < 1 || window_y1 < 1 || window_x2 > screen_columns || window_y2 > screen_rows ||
        window_x1 > window_x2 || window_y1 > window_y2)
        fuzz::fail("window off the screen");
    if (cursor_x < 1 || cursor_y < 1 || cursor_x > window_x2 - window_x1 + 2 ||
        cursor_y > window_y2 - window_y1 + 1)
        fuzz::fail("cursor outside the window");
    return 0;
}
