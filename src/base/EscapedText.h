#pragma once

#include <string>
#include <string_view>

namespace kursofon {

// Text that may have come from a peer (a server's reply, an error's message, a report line, what
// the secret service said), made safe to write to a terminal or a log: nothing in it can act on
// the screen, and nothing is lost. Well-formed UTF-8 without controls stays as it is. Otherwise:
// "\r" and "\t" for CR and tab, "\x1b" and the like for the other C0 controls and DEL, "\u009b"
// for a C1 control (U+0080 to U+009F) written in UTF-8 and "\u202e" for a bidirectional control
// (U+202A to U+202E, U+2066 to U+2069), which would reorder the text around it, "\xNN" for each
// byte that is not part of a well-formed UTF-8 character (an overlong form, a surrogate, a code
// point above U+10FFFF, a stray or missing continuation byte, 8-bit text of another code page), and
// "\\" for a backslash, so that every escape reads back as the one text it came from. Line breaks
// stay, unless asked to be escaped as "\n".
enum class LineBreaks {
    Kept,    // a text of several lines stays so
    Escaped, // "\n": a text that must stay on its one line
};
std::string EscapeControls(std::string_view text, LineBreaks lineBreaks = LineBreaks::Kept);

} // namespace kursofon
