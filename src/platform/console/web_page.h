// The web console's page, built into the program: its HTML file, script and stylesheet
// (web/), and the terminal they show the nodes in (xterm.js, fetched by the build).
#pragma once

#include <string_view>

namespace platform {

struct web_file {
    std::string_view path;  // as requested
    std::string_view type;  // Content-Type
    std::string_view body;
};

// The file served at path ("/" is the page itself); nullptr for any other path.
const web_file* find_web_file(std::string_view path);

}  // namespace platform
