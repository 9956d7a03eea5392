// The PC's interrupt system: the processor's interrupt flag, the vector table and the
// master 8259 interrupt controller. A request that arrives while interrupts are disabled
// or its line is masked waits in the controller; it is delivered as soon as interrupts
// are enabled again or the main flow gives up its time slice.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

using interrupt_handler = void (*)();

constexpr std::uint16_t pic_command_port = 0x20;
constexpr std::uint16_t pic_mask_port = 0x21;
constexpr std::uint8_t pic_end_of_interrupt = 0x20;  // non-specific, to the command port
constexpr int irq_vector_base = 8;                   // IRQ n arrives on vector 8 + n
// What the BIOS leaves masked: IRQ 3, 4, 5 and 7, the serial and printer lines.
constexpr std::uint8_t pic_boot_mask = 0xB8;

inline bool interrupts_enabled = true;                          // the processor's interrupt flag
inline std::array<interrupt_handler, 256> interrupt_vectors{};  // null: the BIOS's own
inline std::uint8_t pic_mask = pic_boot_mask;  // interrupt mask register, bit n masks IRQ n
inline std::uint8_t pic_requests = 0;          // request register: edges not yet delivered
inline std::uint8_t pic_in_service = 0;        // in-service register: until end of interrupt
inline std::uint8_t pic_line_levels = 0;       // the IRQ lines as the devices drive them

// Interrupts enabled, the vectors the BIOS's, the controller as after boot.
void init_interrupts();
void disable_interrupts();
// Enables interrupts and delivers what waits.
void enable_interrupts();
// Disables interrupts and says whether they were enabled, for restore_interrupts.
bool save_and_disable_interrupts();
void restore_interrupts(bool were_enabled);

interrupt_handler get_vector(int number);
void set_vector(int number, interrupt_handler handler);

// A device drives its IRQ line; a rising edge is a request.
void set_irq_line(int irq, bool level);
std::uint8_t pic_read(std::uint16_t port);
void pic_write(std::uint16_t port, std::uint8_t value);

// Delivers every unmasked request, highest priority (lowest IRQ) first, while interrupts
// are enabled. A handler runs with interrupts disabled, as after the processor's
// interrupt entry, and they are enabled again when it returns.
void deliver_interrupts();

}  // namespace platform
