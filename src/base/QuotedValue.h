#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kursofon {

// The most bytes of a settings value that an error message quotes. A box that quoted a line of
// a megabyte would take seconds to lay out, and one of a gigabyte would exhaust memory.
inline constexpr std::size_t QuotedValueLimit = 256;

// Marks where a quoted value was cut. ASCII dots read the same in every 8-bit code page and in
// UTF-8, whereas U+2026 exists only in some code pages and in UTF-8 takes three bytes that an
// 8-bit code page shows as three stray characters.
inline constexpr std::string_view QuotedValueCutMark = "...";

// value as an error message quotes it: whole when it has at most QuotedValueLimit bytes;
// otherwise its first QuotedValueLimit bytes, less the start of a UTF-8 character that the cut
// would split, followed by QuotedValueCutMark.
std::string QuotedValue(std::string_view value);

} // namespace kursofon
