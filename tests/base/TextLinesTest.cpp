/*
 * Splits the same texts by both rules of TextLines and compares the lines with a table. Any ends a
 * line at CR, LF or CR LF; CrLfOnly ends it at the pair alone and leaves a lone CR or LF inside
 * the line.
 */
#include "base/TextLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kursofon {
namespace {

// Copies the lines, so the result does not depend on the text staying alive.
std::vector<std::string> Split(std::string_view text, LineEnds ends) {
    std::vector<std::string> lines;
    for (const std::string_view line : TextLines(text, ends))
        lines.emplace_back(line);
    return lines;
}

struct Row {
    std::string text;
    std::vector<std::string> any;      // under LineEnds::Any
    std::vector<std::string> crLfOnly; // under LineEnds::CrLfOnly
};

const std::vector<Row> Rows = {
    {"", {}, {}},
    {"no break", {"no break"}, {"no break"}},
    {"FW20,1\r\nKGH,2\r\n", {"FW20,1", "KGH,2"}, {"FW20,1", "KGH,2"}},
    {"a\rb\nc", {"a", "b", "c"}, {"a\rb\nc"}},
    {"a\n\rb", {"a", "", "b"}, {"a\n\rb"}}, // LF CR is two breaks, and no CR LF
    {"a\r\n\r\nb", {"a", "", "b"}, {"a", "", "b"}},
    {"\r\n", {""}, {""}}, // one break: one empty line
    {"a\r", {"a"}, {"a\r"}},
    {"a\r\r\n", {"a", ""}, {"a\r"}},
    {"a\r\nb", {"a", "b"}, {"a", "b"}}, // the rest after the last break is a line
    {std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}, {std::string("a\0b", 3)}},
};

TEST(TextLines, SplitsByEitherRule) {
    for (const Row& row : Rows) {
        SCOPED_TRACE(testing::PrintToString(row.text));
        EXPECT_EQ(Split(row.text, LineEnds::Any), row.any);
        EXPECT_EQ(Split(row.text, LineEnds::CrLfOnly), row.crLfOnly);
    }
}

TEST(TextLines, LinesAreViewsIntoTheText) {
    const std::string text = "ab\r\ncd";
    const TextLines lines(text, LineEnds::CrLfOnly);
    auto line = lines.begin();
    EXPECT_EQ((*line).data(), text.data());
    ++line;
    // CR and LF take positions 2 and 3, so "cd" starts at 4. Equal pointers show that nothing was
    // copied, and the lines are usable as long as the text is.
    EXPECT_EQ((*line).data(), text.data() + 4);
    ++line;
    EXPECT_EQ(line, lines.end());
}

} // namespace
} // namespace kursofon
