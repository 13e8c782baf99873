/*
 * Parses strictly: the helpers answer nullopt for text they cannot take, and StrToInt alone turns
 * that into an exception. Parse drops leading spaces and picks the base from the prefix; the digit
 * parsers then refuse whatever is not a digit, trailing spaces included, apart from one leading
 * sign in decimal.
 */
#include "base/StrToInt.h"

#include "base/Errors.h"
#include "base/QuotedValue.h"

#include <algorithm>
#include <optional>
#include <string>

namespace kursofon {
namespace {

std::optional<int> HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

std::optional<std::int32_t> ParseHex(std::string_view digits) {
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        const auto digit = HexDigitValue(c);
        if (!digit)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(*digit);
        // Tested after each digit, so value is at most UINT32_MAX before the next multiplication
        // and 64 bits cannot overflow, however long the text.
        if (value > UINT32_MAX)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::optional<std::int32_t> ParseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // A negative number may reach 2147483648, one more than a positive one, so "-2147483648"
    // passes and "2147483648" does not.
    const std::int64_t limit = negative ? -std::int64_t{INT32_MIN} : INT32_MAX;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::optional<std::int32_t> Parse(std::string_view text) {
    // For blank text find_first_not_of gives npos; min cuts that to the length, and the empty rest
    // then fails in ParseDecimal.
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"})
        if (text.starts_with(prefix))
            return ParseHex(text.substr(prefix.size()));
    return ParseDecimal(text);
}

} // namespace

std::int32_t StrToInt(std::string_view text) {
    if (const auto value = Parse(text))
        return *value;
    throw EConvertError("'" + QuotedValue(text) + "' is not a valid integer value");
}

} // namespace kursofon
