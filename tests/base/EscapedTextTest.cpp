// Server text on its way to a terminal or a log: control characters become visible escapes.
#include "cycle/EscapedText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kursofon {
namespace {

TEST(EscapeControls, ShowsEveryControlCharacterButTheLineBreak) {
    struct Row {
        std::string name;
        std::string text;
        std::string shown;
    };
    const std::vector<Row> rows = {
        {"plain", "550 5.1.1 No such user", "550 5.1.1 No such user"},
        {"line breaks stay", "first\nsecond\n", "first\nsecond\n"},
        {"retitles the terminal", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"clears the screen", "\x1b[2Jgone", "\\x1b[2Jgone"},
        {"carriage return and tab", "over\rwritten\tx", "over\\rwritten\\tx"},
        {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        {"C1 control in UTF-8",
         "\xc2\x9b"
         "2J",
         "\\u009b2J"},
        {"lone C1 byte",
         "\x9b"
         "2J\x85",
         "\\x9b2J\\x85"},
        {"Polish in UTF-8", "Zażółć gęślą jaźń", "Zażółć gęślą jaźń"},
        {"no-break space and the euro sign in UTF-8", "1\xc2\xa0\xe2\x82\xac",
         "1\xc2\xa0\xe2\x82\xac"},
        {"Latin-2 bytes", "Za\xbf\xf3\xb3\xe6", "Za\xbf\xf3\xb3\xe6"},
        {"a backslash stays", "C:\\x", "C:\\x"},
        {"empty", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(EscapeControls(row.text), row.shown);
    }
}

TEST(EscapeControls, KeepsATextOnItsOneLineWhenAsked) {
    EXPECT_EQ(EscapeControls("Empty reply\nkursofon: forged\r\n", LineBreaks::Escaped),
              "Empty reply\\nkursofon: forged\\r\\n");
}

} // namespace
} // namespace kursofon
