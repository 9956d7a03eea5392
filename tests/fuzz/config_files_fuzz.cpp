// PCBOARD.DAT and the menu configuration file, any bytes: read to their end (or to a fatal
// error), with settings that stay in their bounds: a default colour of digits and ';' that
// fits its 12 characters, and a host batch file that ends in ".BAT" or fills its 255.
#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "fuzz_harness.h"
#include "menu/menu_config.h"
#include "menu/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view bytes = fuzz::bytes_of(data + 1, size - 1);
    if (data[0] & 1) {
        fuzz::start_case({"PORTICO.CFG", "PCB\\"});
        fuzz::write_file("PCB/PCBOARD.DAT", bytes);
        fuzz::run([] { caller::read_pcboard_dat(); });
        std::string_view colour = caller::color_number_table[0];
        if (colour.size() > 12 || colour.find_first_not_of("0123456789;") != std::string_view::npos)
            fuzz::fail("default colour is no colour");
    } else {
        fuzz::start_case({"PORTICO.CFG", "DOOR.SYS"});
        fuzz::write_file("PORTICO.CFG", bytes);
        fuzz::run([] {
            menu::init_menu();
            menu::read_menu_config();
            menu::name_host_batch();
        });
        std::string_view batch = menu::host_batch;
        if (!batch.ends_with(".BAT") && batch.size() < 255)
            fuzz::fail("host batch file named wrong");
    }
    return 0;
}
