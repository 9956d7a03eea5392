// Portico, the door menu.
#include "menu/command_line.h"
#include "platform/os/crash_signals.h"
#include "platform/os/process.h"
#include "support/fatal.h"

int main(int argc, char** argv) {
    // Before anything can crash: the error log of a crash is that of every fatal error.
    platform::catch_crash_signals(support::error_log_name);
    platform::start_process(argc, argv);
    menu::run_command_line();
}
