/*
 * Models interrupt delivery in ordinary function calls. A rising edge in set_irq_line latches a
 * request, and deliver_interrupts moves it into service and calls the handler from the vector
 * table. The handler must write end of interrupt to the command port, or its own line and those of
 * lower priority stay held back.
 */
#include "platform/pc/pc_interrupts.h"

#include <bit>

namespace platform {

namespace {

// The BIOS's handler of a line nobody has claimed: end of interrupt, nothing else.
void bios_default_handler() { pic_write(pic_command_port, pic_end_of_interrupt); }

int lowest_bit(std::uint8_t bits) { return bits ? std::countr_zero(bits) : -1; }

}  // namespace

void init_interrupts() {
    interrupts_enabled = true;
    interrupt_vectors.fill(nullptr);
    pic_mask = pic_boot_mask;
    pic_requests = 0;
    pic_in_service = 0;
    pic_line_levels = 0;
}

void disable_interrupts() { interrupts_enabled = false; }

void enable_interrupts() {
    interrupts_enabled = true;
    if (pic_requests & ~pic_mask) deliver_interrupts();
}

bool save_and_disable_interrupts() {
    bool were = interrupts_enabled;
    interrupts_enabled = false;
    return were;
}

void restore_interrupts(bool were_enabled) {
    // Never disables, so an inner save and restore pair leaves an outer disabled section intact.
    if (were_enabled) enable_interrupts();
}

interrupt_handler get_vector(int number) {
    return interrupt_vectors[static_cast<std::size_t>(number & 0xFF)];
}

void set_vector(int number, interrupt_handler handler) {
    interrupt_vectors[static_cast<std::size_t>(number & 0xFF)] = handler;
}

void set_irq_line(int irq, bool level) {
    const auto bit = static_cast<std::uint8_t>(1u << (irq & 7));
    bool was = pic_line_levels & bit;
    if (level)
        pic_line_levels |= bit;
    else
        pic_line_levels &= static_cast<std::uint8_t>(~bit);
    // A line held high requests once; it must drop before it can request again.
    if (level && !was) {
        pic_requests |= bit;
        if (interrupts_enabled) deliver_interrupts();
    }
}

std::uint8_t pic_read(std::uint16_t port) {
    return port == pic_mask_port ? pic_mask : pic_requests;
}

void pic_write(std::uint16_t port, std::uint8_t value) {
    if (port == pic_mask_port) {
        pic_mask = value;
        // The new mask may have released a request that was waiting.
        if (interrupts_enabled) deliver_interrupts();
    } else if (value == pic_end_of_interrupt) {
        // Ends the highest priority in service: with IRQ 3 and 4 both there, only 3 is cleared.
        int irq = lowest_bit(pic_in_service);
        if (irq >= 0) pic_in_service &= static_cast<std::uint8_t>(~(1u << irq));
    }
}

void deliver_interrupts() {
    while (interrupts_enabled) {
        // For IRQ 4 the test below uses (2 << 4) - 1 = 1Fh, so IRQ 0 to 4 in service block it and
        // 5 to 7 do not.
        int irq = lowest_bit(pic_requests & static_cast<std::uint8_t>(~pic_mask));
        if (irq < 0) return;
        // A line of the same or higher priority still in service holds it back.
        if (pic_in_service & ((2u << irq) - 1)) return;
        const auto bit = static_cast<std::uint8_t>(1u << irq);
        pic_requests &= static_cast<std::uint8_t>(~bit);
        pic_in_service |= bit;
        interrupt_handler handler = get_vector(irq_vector_base + irq);
        // Edges raised while the handler runs are only latched; the loop picks them up afterwards,
        // unless the handler enables interrupts itself.
        interrupts_enabled = false;
        (handler ? handler : bios_default_handler)();
        interrupts_enabled = true;
    }
}

}  // namespace platform
