// Portico, the door menu.
#include <string_view>

#include "menu/startup.h"
#include "platform/attach_client.h"
#include "platform/crash_signals.h"
#include "platform/process.h"
#include "support/fatal.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "--attach")
        return platform::attach_console(argc >= 3 ? argv[2] : "");
    // Before anything can crash: the error log of a crash is that of every fatal error.
    platform::catch_crash_signals(support::error_log_name);
    platform::start_process(argc, argv);
    menu::init_modules();
    menu::portico_main();
}
