#pragma once

// The escaping read the other way round, and UTF-8 decoded the long way: code point by code
// point, its value computed and then checked against the rules (shortest form, no surrogate,
// nothing above U+10FFFF), where the program checks byte ranges.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace model {

// The code point at the start of text and its length in bytes; nothing when the bytes there are
// no well-formed UTF-8 character.
struct Decoded {
    std::uint32_t codePoint;
    std::size_t length;
};

inline std::optional<Decoded> DecodeUtf8(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80)
        return Decoded{lead, 1};
    std::size_t length = 0;
    std::uint32_t value = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return std::nullopt; // a continuation byte, or a lead byte of five or more
    }
    if (text.size() < length)
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80)
            return std::nullopt;
        value = value << 6 | (byte & 0x3F);
    }
    const std::uint32_t shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (value < shortest || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return std::nullopt;
    return Decoded{value, length};
}

// Whether a code point is one of the bidirectional embeddings, overrides and isolates, which
// reorder the text around them on the screen.
inline bool IsBidiControl(std::uint32_t codePoint) {
    return (codePoint >= 0x202A && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
}

// Whether a code point acts on a terminal: C0 (but the line break when it is kept), DEL, C1, and
// the bidirectional controls.
inline bool IsControl(std::uint32_t codePoint, bool lineBreaksKept) {
    if (codePoint == '\n')
        return !lineBreaksKept;
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) || IsBidiControl(codePoint);
}

inline int HexValue(char digit) {
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    return -1;
}

// The text an escaped text was made from; nothing when it holds what no escaping gives.
inline std::optional<std::string> Unescape(std::string_view shown) {
    std::string text;
    for (std::size_t at = 0; at < shown.size();) {
        if (shown[at] != '\\') {
            text += shown[at++];
            continue;
        }
        if (at + 1 >= shown.size())
            return std::nullopt;
        const char kind = shown[at + 1];
        const std::size_t digits = kind == 'x' ? 2 : kind == 'u' ? 4 : 0;
        if (digits == 0) {
            const std::string_view simple = kind == '\\'  ? "\\"
                                            : kind == 'n' ? "\n"
                                            : kind == 'r' ? "\r"
                                            : kind == 't' ? "\t"
                                                          : "";
            if (simple.empty())
                return std::nullopt;
            text += simple;
            at += 2;
            continue;
        }
        if (at + 2 + digits > shown.size())
            return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            const int digit = HexValue(shown[at + 2 + i]);
            if (digit < 0)
                return std::nullopt;
            value = value << 4 | static_cast<std::uint32_t>(digit);
        }
        if (kind == 'x') {
            text += static_cast<char>(value);
        } else if (value >= 0x80 && value <= 0x9F) {
            text += static_cast<char>(0xC2);
            text += static_cast<char>(value);
        } else if (IsBidiControl(value)) {
            text += static_cast<char>(0xE0 | (value >> 12));
            text += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (value & 0x3F));
        } else {
            return std::nullopt;
        }
        at += 2 + digits;
    }
    return text;
}

} // namespace model
