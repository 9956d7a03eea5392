/*
 * Passes text to the driver when one is installed and updates the console after each call either
 * way.
 */
#include "support/standard_output.h"

#include "platform/console/console.h"

namespace support {

void standard_output(std::string_view text) {
    if (standard_output_driver) standard_output_driver(text);
    platform::console_update();
}

void standard_output_line(std::string_view text) {
    standard_output(text);
    standard_output("\r\n");
}

}  // namespace support
