#pragma once

#include <string>
#include <string_view>

namespace kursofon {

// Text that came from a server (a reply, an error's message, a report line), made safe to write
// to a terminal or a log: every control character but the line break becomes a visible escape,
// so that no escape sequence, bell or bare carriage return of the server's reaches the screen.
// "\r" and "\t" for CR and tab, "\x1b" and the like for the other C0 controls and DEL, "\u009b"
// for a C1 control written in UTF-8, "\x9b" for a lone byte 0x80 to 0x9F that is not part of a
// UTF-8 character (a C1 control on an 8-bit terminal). Everything else, UTF-8 and other 8-bit
// text included, stays as it is. Line breaks stay too, unless asked to be escaped as "\n".
enum class LineBreaks {
    Kept,    // a text of several lines stays so
    Escaped, // "\n": a text that must stay on its one line
};
std::string EscapeControls(std::string_view text, LineBreaks lineBreaks = LineBreaks::Kept);

} // namespace kursofon
