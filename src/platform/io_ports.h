// The PC's I/O port space as the serial driver sees it: the interrupt controller at 20h
// and 21h, the caller's UART at its base. A port where nothing answers reads FFh, as an
// empty bus does, and takes writes without effect.
#pragma once

#include <cstdint>

namespace platform {

std::uint8_t port_in(std::uint16_t port);
void port_out(std::uint16_t port, std::uint8_t value);

}  // namespace platform
