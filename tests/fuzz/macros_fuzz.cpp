// Macro expansion of any text (a display file's line, a message with its arguments): it
// ends, and what it gives stays within bounds however the tokens nest.
#include "display/macros.h"
#include "fuzz_harness.h"
#include "support/message_args.h"
#include "term/output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::start_case();
    // A token that asks (a page pause) gets Enter from the sysop's keys typed ahead: no
    // caller and no console would answer it ever.
    term::local_keys = std::string(255, '\r');
    std::string_view bytes = fuzz::bytes_of(data, size);
    // Message arguments may hold tokens of their own: the tail of the input is one.
    std::size_t cut = size ? data[0] % (size + 1) : 0;
    support::msg_arg3 = bytes.substr(cut);
    support::msg_arg2 = bytes.substr(0, cut);
    std::string line(bytes.substr(0, 255));
    std::string out;
    fuzz::run([&] { out = display::expand_macros(line); });
    if (out.size() > 64 * 1024) fuzz::fail("expansion grew beyond any display line");
    return 0;
}
