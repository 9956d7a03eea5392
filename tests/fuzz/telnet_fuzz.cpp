// The telnet wrapper (libtelnet itself is not instrumented): whatever a peer sends, the
// caller's bytes taken out are no more than came in; and the caller's bytes sent out and
// decoded by a second session come back exactly, cut wherever the first byte says.
#include <string>

#include "fuzz_harness.h"
#include "platform/line/telnet_codec.h"

namespace {

std::string data_out, wire_out;
void to_data(const char* b, std::size_t n) { data_out.append(b, n); }
void to_wire(const char* b, std::size_t n) { wire_out.append(b, n); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view bytes = fuzz::bytes_of(data + 1, size - 1);
    std::size_t cut = data[0] % (bytes.size() + 1);

    data_out.clear();
    wire_out.clear();
    platform::telnet_start(data[0] & 1, to_data, to_wire);
    platform::telnet_decode(bytes.data(), cut);
    platform::telnet_decode(bytes.data() + cut, bytes.size() - cut);
    platform::telnet_stop();
    if (data_out.size() > bytes.size()) fuzz::fail("more caller bytes than the peer sent");

    data_out.clear();
    wire_out.clear();
    platform::telnet_start(false, to_data, to_wire);
    platform::telnet_encode(bytes.data(), bytes.size());
    std::string wire = wire_out;
    platform::telnet_stop();
    data_out.clear();
    wire_out.clear();
    platform::telnet_start(false, to_data, to_wire);
    platform::telnet_decode(wire.data(), std::min(cut, wire.size()));
    if (cut < wire.size()) platform::telnet_decode(wire.data() + cut, wire.size() - cut);
    platform::telnet_stop();
    if (data_out != bytes) fuzz::fail("caller's bytes changed on the way through telnet");
    return 0;
}
