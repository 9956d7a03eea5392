// The BIOS serial services (interrupt 14h) on the same UART: function 1 sends a
// character, 2 receives one, 3 reports the line status (AH) and modem status (AL). Ports
// 0-3 are the BIOS's COM1-COM4 at their usual addresses; a port where no UART answers,
// or a number beyond them, reports a time-out.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

constexpr std::array<std::uint16_t, 4> bios_com_bases = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr std::uint8_t bios_timed_out = 0x80;  // AH bit 7
// How long sending waits for the holding register: as long as a line may stall.
constexpr std::int64_t bios_send_timeout_ms = 30000;
constexpr std::int64_t bios_receive_timeout_ms = 1000;

struct bios_serial_result {
    std::uint8_t ah = 0;  // line status, bit 7 set on a time-out
    std::uint8_t al = 0;  // the character received, or the modem status
};

bios_serial_result bios_send(std::uint16_t port, std::uint8_t ch);
bios_serial_result bios_receive(std::uint16_t port);
bios_serial_result bios_status(std::uint16_t port);

}  // namespace platform
