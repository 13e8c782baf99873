#include "base/EscapedText.h"

namespace kursofon {
namespace {

// "\x1b" for a byte, "\u009b" for a code point of the C1 controls.
void AppendHexEscape(std::string& shown, std::string_view prefix, unsigned value, int digits) {
    static constexpr char Hex[] = "0123456789abcdef";
    shown += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        shown += Hex[(value >> shift) & 0xF];
}

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 character at the start of text (the table of well-formed
// byte sequences in the Unicode standard, chapter 3), or 0 for none: so no overlong form, no
// surrogate and nothing above U+10FFFF passes for a character.
std::size_t Utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // The range the second byte must lie in; later bytes are any continuation byte.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (InRange(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (InRange(lead, 0xE0, 0xEF)) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // below: overlong
        else if (lead == 0xED)
            high = 0x9F; // above: a surrogate
    } else if (InRange(lead, 0xF0, 0xF4)) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // below: overlong
        else if (lead == 0xF4)
            high = 0x8F; // above: past U+10FFFF
    }
    if (length == 0 || text.size() < length || !InRange(byte(1), low, high))
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!InRange(byte(i), 0x80, 0xBF))
            return 0;
    return length;
}

void AppendAscii(std::string& shown, unsigned char byte, LineBreaks lineBreaks) {
    if (byte == '\\')
        shown += "\\\\";
    else if ((byte == '\n' && lineBreaks == LineBreaks::Kept) || (byte >= 0x20 && byte != 0x7F))
        shown += static_cast<char>(byte);
    else if (byte == '\n')
        shown += "\\n";
    else if (byte == '\r')
        shown += "\\r";
    else if (byte == '\t')
        shown += "\\t";
    else
        AppendHexEscape(shown, "\\x", byte, 2);
}

} // namespace

std::string EscapeControls(std::string_view text, LineBreaks lineBreaks) {
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text[0]);
        std::size_t length = 1;
        if (byte < 0x80) {
            AppendAscii(shown, byte, lineBreaks);
        } else if ((length = Utf8Length(text)) == 0) {
            length = 1; // byte by byte: what follows may begin a character of its own
            AppendHexEscape(shown, "\\x", byte, 2);
        } else if (const auto second = static_cast<unsigned char>(text[1]);
                   byte == 0xC2 && second < 0xA0) {
            AppendHexEscape(shown, "\\u", second, 4); // U+0080 to U+009F
        } else {
            shown.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return shown;
}

} // namespace kursofon
