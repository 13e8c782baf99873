#include "quotes/RawData.h"

#include "base/TextLines.h"
#include "quotes/ReverseSearch.h"

namespace kursofon {

std::string_view RawData::LastLineContaining(std::string_view symbol) const {
    // no line holds a break, so a symbol with one occurs nowhere
    if (symbol.empty() || symbol.find_first_of(LineBreakBytes) != std::string_view::npos)
        return {};
    const std::string_view text = text_;
    std::size_t searchEnd = text.size();
    for (;;) {
        const std::size_t hit = FindLast(text.substr(0, searchEnd), symbol);
        if (hit == std::string_view::npos)
            return {};
        const std::size_t lastBreak = FindLastLineBreak(text.substr(0, hit));
        const std::size_t lineStart = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
        const std::size_t visibleEnd = lineStart + VisibleLineLength;
        if (hit + symbol.size() <= visibleEnd) {
            const std::string_view visible = text.substr(lineStart, VisibleLineLength);
            return visible.substr(0, visible.find_first_of(LineBreakBytes));
        }
        // this hit lies past what the line shows: go on from the end of the shown part, where
        // any earlier hit of the same line counts
        searchEnd = visibleEnd;
    }
}

} // namespace kursofon
