// `portico --web [ADDR:]PORT [--web-cert FILE | --web-insecure]`: every live node of this
// user's in a browser, served until SIGINT, SIGTERM or SIGHUP. It binds 127.0.0.1 unless
// told an address; another address than a loopback one needs a TLS certificate, or the
// sysop's word that a TLS proxy is in front. The token is made anew and printed with the
// address, or read from the file PORTICO_WEB_TOKEN_FILE names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console/web_server.h"

namespace platform {

constexpr int default_web_port = 8023;

struct web_arguments {
    web_settings settings;  // the address, port and certificate
    std::string error;      // what is wrong with the command line
};

// The arguments after --web.
web_arguments read_web_arguments(const std::vector<std::string>& args);
// Whether the IPv4 address is one of this machine's loopback addresses (127.0.0.0/8).
bool loopback_address(std::string_view ipv4);
// The address to open, as printed at start.
std::string web_address(const web_settings& settings, int port, bool with_token);

// Serves until a signal ends it; the process's exit status.
int web_console(const std::vector<std::string>& args);

}  // namespace platform
