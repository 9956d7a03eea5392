// Portico, the door menu.
#include "menu/startup.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    platform::start_process(argc, argv);
    menu::init_modules();
    menu::portico_main();
}
