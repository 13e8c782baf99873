#pragma once

// The naive way to find the last line holding a symbol: split the data into lines, cut each to
// what it shows, and look at every line from the first to the last.

#include <cstddef>
#include <optional>
#include <string_view>

namespace model {

inline constexpr std::size_t VisibleLineLength = 4096;

// Start of the last occurrence of needle in text, trying every start; npos when none.
inline std::size_t LastOccurrence(std::string_view text, std::string_view needle) {
    std::size_t found = std::string_view::npos;
    if (needle.empty())
        return found;
    for (std::size_t start = 0; start + needle.size() <= text.size(); ++start)
        if (text.substr(start, needle.size()) == needle)
            found = start;
    return found;
}

// Position of the last CR or LF in text; npos when none.
inline std::size_t LastLineBreak(std::string_view text) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\r' || text[i] == '\n')
            found = i;
    return found;
}

struct FoundLine {
    std::size_t start; // where the line begins in the data
    std::string_view visible;
};

// Lines end at CR LF, a lone CR or a lone LF. The last line whose first VisibleLineLength bytes
// hold symbol, with those bytes; none when no line does.
inline std::optional<FoundLine> LastLineContaining(std::string_view data, std::string_view symbol) {
    std::optional<FoundLine> last;
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = start;
        while (end < data.size() && data[end] != '\r' && data[end] != '\n')
            ++end;
        const std::string_view visible =
            data.substr(start, end - start).substr(0, VisibleLineLength);
        if (LastOccurrence(visible, symbol) != std::string_view::npos)
            last = FoundLine{start, visible};
        start = data.substr(end).starts_with("\r\n") ? end + 2 : end + 1;
    }
    return last;
}

} // namespace model
