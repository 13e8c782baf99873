#pragma once

#include <cstdint>
#include <string_view>

namespace kursofon {

// Converts text to a signed 32-bit integer. Accepted, from the first byte to the last: any number
// of spaces (0x20 only), then either an optional "+" or "-" and decimal digits within the int32
// range, or a hexadecimal prefix ("$", "x", "X", "0x", "0X") and hexadecimal digits whose value
// fits in 32 bits, taken as signed ("$FFFFFFFF" is -1). No sign before a hexadecimal prefix.
// Throws EConvertError "'<text>' is not a valid integer value" for anything else, a long text cut
// as QuotedValue cuts it.
std::int32_t StrToInt(std::string_view text);

} // namespace kursofon
