// The key decoder on any bytes, both sides' ways of reading: each key takes at least one
// byte and no more than there are, and with nothing more to come every byte is taken.
#include "fuzz_harness.h"
#include "platform/console/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    platform::key_reading how{(data[0] & 1) != 0, (data[0] & 2) != 0};
    std::string_view raw = fuzz::bytes_of(data + 1, size - 1);
    for (bool final : {false, true}) {
        std::string_view rest = raw;
        while (!rest.empty()) {
            platform::decoded_key k = platform::decode_key(rest, final, how);
            if (k.length > rest.size()) fuzz::fail("key longer than its bytes");
            if (k.length == 0) {
                if (final) fuzz::fail("final bytes left undecoded");
                break;  // waits for more
            }
            rest.remove_prefix(k.length);
        }
    }
    return 0;
}
