#pragma once

#include <cstddef>
#include <string_view>

namespace kursofon {

// Searches that run from the end of a text towards its start and stop at the first (that is,
// the last) hit, so their cost follows the distance from the end to it.

// Start of the last occurrence of needle in text, or npos. An empty needle is never found.
// Vectorised: a block of candidate starts is kept only where both the needle's first and last
// bytes agree, and memcmp confirms the rest.
std::size_t FindLast(std::string_view text, std::string_view needle);

// Position of the last CR or LF in text, or npos.
std::size_t FindLastLineBreak(std::string_view text);

// The implementations FindLast chooses from, for the tests that check them against each other.
namespace search_detail {
std::size_t FindLastPortable(std::string_view text, std::string_view needle);
std::size_t FindLastSse2(std::string_view text, std::string_view needle);
std::size_t FindLastAvx2(std::string_view text, std::string_view needle);
bool Avx2Available();
} // namespace search_detail

} // namespace kursofon
