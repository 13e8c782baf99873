#include "cycle/EscapedText.h"

namespace kursofon {
namespace {

// "\x1b" for a byte, "\u009b" for a code point of the C1 controls.
std::string HexEscape(std::string_view prefix, unsigned value, int digits) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string escape(prefix);
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        escape += Hex[(value >> shift) & 0xF];
    return escape;
}

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 character at the start of text, or 0 for none.
std::size_t Utf8Length(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (length == 0 || text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if (!IsContinuation(static_cast<unsigned char>(text[i])))
            return 0;
    return length;
}

} // namespace

std::string EscapeControls(std::string_view text, LineBreaks lineBreaks) {
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text[0]);
        if (byte < 0x80) {
            if ((byte == '\n' && lineBreaks == LineBreaks::Kept) || (byte >= 0x20 && byte != 0x7F))
                shown += static_cast<char>(byte);
            else if (byte == '\n')
                shown += "\\n";
            else if (byte == '\r')
                shown += "\\r";
            else if (byte == '\t')
                shown += "\\t";
            else
                shown += HexEscape("\\x", byte, 2);
            text.remove_prefix(1);
            continue;
        }
        if (const std::size_t length = Utf8Length(text)) {
            const auto second = static_cast<unsigned char>(text[1]);
            if (byte == 0xC2 && second < 0xA0) // U+0080 to U+009F
                shown += HexEscape("\\u", second, 4);
            else
                shown.append(text.substr(0, length));
            text.remove_prefix(length);
            continue;
        }
        if (byte < 0xA0)
            shown += HexEscape("\\x", byte, 2);
        else
            shown += static_cast<char>(byte);
        text.remove_prefix(1);
    }
    return shown;
}

} // namespace kursofon
