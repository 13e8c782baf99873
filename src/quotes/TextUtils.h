#pragma once

#include <string>
#include <string_view>

namespace kursofon {

// Replaces every occurrence of pattern in source by replacement, from left to right: occurrences
// never overlap and inserted text is never searched again. An empty pattern is never found.
std::string SubstituteAll(std::string_view pattern, std::string_view replacement,
                          std::string_view source);

// The line up to, not including, its fifth comma; the whole line when it has fewer.
std::string FirstFiveFields(std::string_view line);

} // namespace kursofon
