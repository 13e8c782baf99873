#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace kursofon {

// The two rules by which the program's texts break into lines. Text that people or servers wrote
// (the settings file, the quote files, a message body) may end a line with CR LF, a lone CR or a
// lone LF; text the program itself writes (the report, the SMTP exchange) ends each with CR LF.
enum class LineEnds {
    Any,     // CR LF, a lone CR or a lone LF: each is one line end
    CrLfOnly // only CR LF; a lone CR or LF is part of the line
};

inline constexpr char CarriageReturn = '\r';
inline constexpr char LineFeed = '\n';
// The bytes of which a line end under LineEnds::Any is made.
inline constexpr std::string_view LineBreakBytes = "\r\n";
inline constexpr std::string_view CrLf = "\r\n";

// The lines of a text in order, without their ends, as views into it. What follows the last line
// end is a line only if it is not empty, so an empty text has no lines and a final line end
// starts none.
class TextLines {
public:
    TextLines(std::string_view text, LineEnds ends) : text_(text), ends_(ends) {}

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string_view*;
        using reference = std::string_view;

        Iterator() = default;
        Iterator(std::string_view rest, LineEnds ends) : rest_(rest), ends_(ends), done_(false) {
            Take();
        }

        std::string_view operator*() const { return line_; }
        Iterator& operator++() {
            Take();
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            Take();
            return before;
        }
        // Every iterator that has run out is equal to the end.
        bool operator==(const Iterator& other) const {
            return done_ == other.done_ && (done_ || rest_.data() == other.rest_.data());
        }

    private:
        void Take() {
            if (rest_.empty()) {
                done_ = true;
                return;
            }
            const std::size_t end =
                ends_ == LineEnds::Any ? rest_.find_first_of(LineBreakBytes) : rest_.find(CrLf);
            line_ = rest_.substr(0, end);
            if (end == std::string_view::npos) {
                rest_ = {};
                return;
            }
            const bool pair = rest_.substr(end, 2) == CrLf;
            rest_.remove_prefix(end + (pair ? 2 : 1));
        }

        std::string_view rest_;
        std::string_view line_;
        LineEnds ends_ = LineEnds::Any;
        bool done_ = true;
    };

    Iterator begin() const { return Iterator(text_, ends_); }
    Iterator end() const { return Iterator(); }

private:
    std::string_view text_;
    LineEnds ends_;
};

} // namespace kursofon
