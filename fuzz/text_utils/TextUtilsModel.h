#pragma once

// SubstituteAll and FirstFiveFields, step by step as their rules say, with nothing clever.

#include <string>
#include <string_view>

namespace model {

// Position of the leftmost occurrence of pattern in text, byte by byte; npos when none (an empty
// pattern and one longer than text are never found).
inline std::size_t Leftmost(std::string_view pattern, std::string_view text) {
    if (pattern.empty() || pattern.size() > text.size())
        return std::string_view::npos;
    for (std::size_t start = 0; start + pattern.size() <= text.size(); ++start) {
        bool same = true;
        for (std::size_t i = 0; i < pattern.size() && same; ++i)
            same = text[start + i] == pattern[i];
        if (same)
            return start;
    }
    return std::string_view::npos;
}

// The output grows from the left; the rest is searched, and after each occurrence the rest
// begins right behind it.
inline std::string SubstituteAll(std::string_view pattern, std::string_view replacement,
                                 std::string_view source) {
    std::string output;
    std::string_view rest = source;
    for (std::size_t p = Leftmost(pattern, rest); p != std::string_view::npos;
         p = Leftmost(pattern, rest)) {
        output += rest.substr(0, p);
        output += replacement;
        rest = rest.substr(p + pattern.size());
    }
    return output + std::string(rest);
}

// The line up to its fifth comma, or the whole line.
inline std::string FirstFiveFields(std::string_view line) {
    int commas = 0;
    for (std::size_t p = 0; p < line.size(); ++p) {
        if (line[p] == ',')
            ++commas;
        if (commas == 5)
            return std::string(line.substr(0, p));
    }
    return std::string(line);
}

} // namespace model
