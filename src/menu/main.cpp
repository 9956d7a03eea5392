// Portico, the door menu.
#include <string_view>

#include "menu/startup.h"
#include "platform/attach_client.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "--attach")
        return platform::attach_console(argc >= 3 ? argv[2] : "");
    platform::start_process(argc, argv);
    menu::init_modules();
    menu::portico_main();
}
