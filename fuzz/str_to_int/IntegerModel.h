#pragma once

// The integer rules of the settings file, written out plainly: the text, from its first byte to
// its last, is some spaces and then either a decimal number or a hexadecimal one.

#include <cstdint>
#include <optional>
#include <string_view>

namespace model {

// The value of digits in base (10 or 16), or none when a byte is no digit of that base or the
// text is empty. Values above limit come back as limit + 1, so any length of digits is fine.
inline std::optional<std::uint64_t> DigitsValue(std::string_view digits, unsigned base,
                                                std::uint64_t limit) {
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * base + digit;
        if (value > limit)
            value = limit + 1;
    }
    return value;
}

// "+" or "-" (or nothing) and decimal digits, from -2147483648 to 2147483647.
inline std::optional<std::int32_t> Decimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text = text.substr(1);
    }
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    const auto magnitude = DigitsValue(text, 10, limit);
    if (!magnitude || *magnitude > limit)
        return std::nullopt;
    const auto value = static_cast<std::int64_t>(*magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
}

// "$", "x", "X", "0x" or "0X" and hexadecimal digits whose value fits in 32 bits, read as a
// signed number.
inline std::optional<std::int32_t> Hexadecimal(std::string_view text) {
    std::size_t prefix = 0;
    if (text.starts_with("0x") || text.starts_with("0X"))
        prefix = 2;
    else if (text.starts_with("$") || text.starts_with("x") || text.starts_with("X"))
        prefix = 1;
    if (prefix == 0)
        return std::nullopt;
    const auto value = DigitsValue(text.substr(prefix), 16, 0xFFFFFFFFu);
    if (!value || *value > 0xFFFFFFFFu)
        return std::nullopt;
    const auto bits = static_cast<std::uint32_t>(*value);
    return bits >= 0x80000000u ? static_cast<std::int32_t>(std::int64_t{bits} - 4294967296)
                               : static_cast<std::int32_t>(bits);
}

// The value of text by the rules, or none when it is no integer.
inline std::optional<std::int32_t> Integer(std::string_view text) {
    while (!text.empty() && text[0] == ' ')
        text = text.substr(1);
    if (const auto value = Decimal(text))
        return value;
    return Hexadecimal(text);
}

} // namespace model
