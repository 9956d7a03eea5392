/*
 * Carries the page's files inside the program and looks them up by request path. The assembler
 * copies each file into the read-only data between a begin and an end label, and the table in
 * find_web_file makes views of those stretches. Nothing is read from disk at run time, and a
 * returned pointer stays valid until the program exits.
 */
#include "platform/console/web_page.h"

#include <array>

// Each file's bytes in the read-only data, between two labels of this object file. The
// build names the files (PORTICO_WEB_DIR: the page's own, PORTICO_XTERM_DIR: xterm.js).
#define PORTICO_EMBED(name, file)         \
    asm(".pushsection .rodata\n"          \
        ".balign 16\n" #name              \
        "_begin:\n"                       \
        ".incbin \"" file "\"\n" #name    \
        "_end:\n"                         \
        ".popsection\n");                 \
    extern "C" const char name##_begin[]; \
    extern "C" const char name##_end[]

// The directory macros must be string literals, since they are joined with the file name into the
// assembler's text. The C linkage keeps the declared names equal to the labels.
PORTICO_EMBED(portico_page_html, PORTICO_WEB_DIR "/console.html");
PORTICO_EMBED(portico_page_js, PORTICO_WEB_DIR "/console.js");
PORTICO_EMBED(portico_page_css, PORTICO_WEB_DIR "/console.css");
PORTICO_EMBED(portico_xterm_js, PORTICO_XTERM_DIR "/lib/xterm.js");
PORTICO_EMBED(portico_xterm_css, PORTICO_XTERM_DIR "/css/xterm.css");

namespace platform {

namespace {

// The length is the distance between the labels; the data has no terminator, and zero bytes in it
// do no harm.
std::string_view between(const char* begin, const char* end) {
    return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

const web_file* find_web_file(std::string_view path) {
    // Built once, at the first call, and only read afterwards. A new file needs an entry here, the
    // array's size raised and a PORTICO_EMBED line above.
    static const std::array<web_file, 5> files = {{
        {"/", "text/html; charset=utf-8", between(portico_page_html_begin, portico_page_html_end)},
        {"/console.js", "text/javascript; charset=utf-8",
         between(portico_page_js_begin, portico_page_js_end)},
        {"/console.css", "text/css; charset=utf-8",
         between(portico_page_css_begin, portico_page_css_end)},
        {"/xterm.js", "text/javascript; charset=utf-8",
         between(portico_xterm_js_begin, portico_xterm_js_end)},
        {"/xterm.css", "text/css; charset=utf-8",
         between(portico_xterm_css_begin, portico_xterm_css_end)},
    }};
    for (const web_file& f : files)
        if (f.path == path) return &f;
    return nullptr;
}

}  // namespace platform
