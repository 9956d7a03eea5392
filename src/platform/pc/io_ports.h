// platform/pc: the emulated PC that the toolkit believes it drives: the 16550 UART and the
// 8259 interrupt controller behind these ports, the BIOS serial services, the text screen,
// the keyboard's scan codes and the printer. It may use platform/os and, as the UART's
// wire, platform/line; never the console, which shows the PC and feeds its keyboard.
//
// The PC's I/O port space as the serial driver sees it: the interrupt controller at 20h
// and 21h, the caller's UART at its base. A port where nothing answers reads FFh, as an
// empty bus does, and takes writes without effect.
#pragma once

#include <cstdint>

#include "platform/pc/pc_interrupts.h"
#include "platform/pc/pc_uart.h"

namespace platform {

// The UART first: the serial driver's every byte passes here, so these are always inlined.
[[gnu::always_inline]] inline std::uint8_t port_in(std::uint16_t port) {
    if (uart_answers(port)) return uart_read(port - uart_base);
    if (port == pic_command_port || port == pic_mask_port) return pic_read(port);
    return 0xFF;
}
[[gnu::always_inline]] inline void port_out(std::uint16_t port, std::uint8_t value) {
    if (uart_answers(port))
        uart_write(port - uart_base, value);
    else if (port == pic_command_port || port == pic_mask_port)
        pic_write(port, value);
}

}  // namespace platform
