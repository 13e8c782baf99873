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

// The code point of a well-formed character of length bytes.
unsigned CodePoint(std::string_view character) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(character[at]); };
    static constexpr unsigned char LeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    unsigned value = byte(0) & LeadBits[character.size()];
    for (std::size_t i = 1; i < character.size(); ++i)
        value = value << 6 | (byte(i) & 0x3F);
    return value;
}

// The C1 controls, and the bidirectional embeddings, overrides and isolates, which reorder the
// text around them on the screen (a name can be made to read as another).
bool ActsOnTheScreen(unsigned codePoint) {
    return (codePoint >= 0x80 && codePoint <= 0x9F) ||
           (codePoint >= 0x202A && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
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
        } else if (const unsigned codePoint = CodePoint(text.substr(0, length));
                   ActsOnTheScreen(codePoint)) {
            AppendHexEscape(shown, "\\u", codePoint, 4);
        } else {
            shown.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return shown;
}

} // namespace kursofon
