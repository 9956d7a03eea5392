// What the layers above the terminal do for it while a visit runs: the sysop's function
// keys, the status rows, chat requests, macros, help files and the input translation.
// Each registers its hook when its module starts; until then the terminal does without.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace term {

inline void (*sysop_key_hook)(std::uint8_t scan) = nullptr;  // an extended key, by scan code
// The status rows: the normal form drawn again when `due`, or only once a form the sysop
// asked for has stood its time; and when that time ends (monotonic ms, -1 for no form).
inline void (*status_rows_hook)(bool due) = nullptr;
inline std::int64_t (*status_form_ends_hook)() = nullptr;
inline void (*chat_request_hook)() = nullptr;  // a look for other nodes' requests
inline std::string (*macro_hook)(std::string_view text) = nullptr;  // the text, macros expanded
inline void (*help_hook)(std::string_view topic) = nullptr;         // a help file shown
inline void (*translation_hook)(std::string_view table) = nullptr;  // input_line translated

inline void act_on_sysop_key(std::uint8_t scan) {
    if (sysop_key_hook) sysop_key_hook(scan);
}
inline void redraw_status_rows() {
    if (status_rows_hook) status_rows_hook(true);
}
inline void tend_status_rows() {
    if (status_rows_hook) status_rows_hook(false);
}
inline std::int64_t status_form_ends() {
    return status_form_ends_hook ? status_form_ends_hook() : -1;
}
inline void look_for_chat_request() {
    if (chat_request_hook) chat_request_hook();
}
inline std::string with_macros(std::string_view text) {
    return macro_hook ? macro_hook(text) : std::string(text);
}
inline void show_help(std::string_view topic) {
    if (help_hook) help_hook(topic);
}
inline void translate_input(std::string_view table) {
    if (translation_hook) translation_hook(table);
}

}  // namespace term
