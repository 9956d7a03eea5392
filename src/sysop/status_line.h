// The two status rows below the caller's text on the local screen: who is on and what the
// caller is doing, or on a sysop key the key legend, the conference ruler or the caller's
// record details. Only the local screen ever shows them.
#pragma once

#include <cstdint>
#include <string_view>

namespace sysop {

enum status_form_kind : std::uint8_t {
    normal_form = 0,
    help_form = 1,
    conference_form = 2,
    caller_form = 3
};

// Ends the help form: the version the program and its package carry.
constexpr std::string_view kit_short_version = PORTICO_VERSION;

inline status_form_kind status_form = normal_form;  // the form drawn last
// A form the sysop asked for stays this long (or until the next key) before the normal
// form is drawn again, so that the rows can be read at a person's pace.
constexpr std::int64_t status_form_stays_ms = 10000;
inline std::int64_t status_form_drawn_ms = 0;  // when the form drawn last was
inline std::int16_t area_base = 0;             // first conference the conference form shows

// The normal form and the first conference page come next.
void init_status_line();
// Both status rows in the given form. With the local display off the whole screen is
// cleared instead.
void draw_status_line(status_form_kind form);
// At start: the text area above the status rows, and the normal form.
void install_status_line();
// At exit: the status rows cleared and the whole screen the text area.
void remove_status_line();

}  // namespace sysop
