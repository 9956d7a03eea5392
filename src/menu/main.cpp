// Portico, the door menu.
#include "menu/command_line.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    platform::start_process(argc, argv);
    menu::run_command_line();
}
