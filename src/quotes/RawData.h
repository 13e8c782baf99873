#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kursofon {

// The raw data of a cycle: the contracts file's body followed directly by the shares file's,
// held whole and once. A line ends at CR LF, a lone CR or a lone LF; what follows the last break
// is a line only if it is not empty. Searches see only the first VisibleLineLength characters
// of a line.
class RawData {
public:
    static constexpr std::size_t VisibleLineLength = 4096;

    void SetText(std::string text) { text_ = std::move(text); }
    void Append(std::string_view more) { text_.append(more); }
    // Lets extend write more straight onto the end of the text, which it is handed whole, so a
    // large second body never exists apart from the data. What extend leaves there stays.
    template <typename Extend> void ExtendWith(Extend&& extend) { extend(text_); }
    const std::string& Text() const { return text_; }

    // The visible part of the last line in which symbol occurs byte for byte, anywhere within
    // that part; an empty view when none does. An empty symbol occurs nowhere. The search runs
    // from the end of the data, so its cost follows the distance to that line.
    std::string_view LastLineContaining(std::string_view symbol) const;

private:
    std::string text_;
};

} // namespace kursofon
