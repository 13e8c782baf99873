// Server text on its way to a terminal or a log: control characters become visible escapes.
#include "base/EscapedText.h"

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
    // Literals such as "\x9b" "2J" are split because a hex escape swallows every hex digit after
    // it, and 2 is one. The NUL row passes its length, 4, or the string would end at the NUL. The
    // neighbours U+2029, U+202F, U+2065 and U+206A lie just outside the escaped ranges and catch a
    // bound that is off by one.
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
        {"right-to-left override, which reorders what follows", "abc\xe2\x80\xaetxt.exe",
         "abc\\u202etxt.exe"},
        {"every bidi embedding, override and isolate",
         "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8"
         "\xe2\x81\xa9",
         "\\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069"},
        {"their neighbours stay", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
         "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
        {"Polish in UTF-8", "Zażółć gęślą jaźń", "Zażółć gęślą jaźń"},
        {"no-break space and the euro sign in UTF-8", "1\xc2\xa0\xe2\x82\xac",
         "1\xc2\xa0\xe2\x82\xac"},
        {"Latin-2 bytes, byte by byte", "Za\xbf\xf3\xb3\xe6", "Za\\xbf\\xf3\\xb3\\xe6"},
        {"a backslash is doubled, so no text passes for an escape", "C:\\x1b", "C:\\\\x1b"},
        {"empty", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(EscapeControls(row.text), row.shown);
    }
}

// What is not well-formed UTF-8 is shown byte by byte, however close to a character it comes: a
// terminal that decodes it leniently would otherwise see a C1 control or worse.
TEST(EscapeControls, ShowsIllFormedUtf8ByteByByte) {
    struct Row {
        std::string name;
        std::string text;
        std::string shown;
    };
    // E0 82 9B carries the bits of U+009B in three bytes where two suffice, so it is overlong and
    // each byte is escaped. In "truncated before the next character", E2 82 lacks its third byte:
    // those two are escaped, and decoding resumes at C5, so that C5 BC is kept as a character.
    const std::vector<Row> rows = {
        {"overlong CSI",
         "\xe0\x82\x9b"
         "2J",
         "\\xe0\\x82\\x9b2J"},
        {"overlong slash in two bytes", "\xc0\xaf", "\\xc0\\xaf"},
        {"overlong in four bytes", "\xf0\x80\x82\x9b", "\\xf0\\x80\\x82\\x9b"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"lead bytes that begin nothing", "\xf5\xff", "\\xf5\\xff"},
        {"stray continuation bytes",
         "a\xa9\xbf"
         "b",
         "a\\xa9\\xbfb"},
        {"truncated at the end", "ok\xe2\x82", "ok\\xe2\\x82"},
        {"truncated before the next character", "\xe2\x82\xc5\xbc", "\\xe2\\x82\xc5\xbc"},
        {"the last of each length", "\x7f\xdf\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf",
         "\\x7f\xdf\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf"},
        {"the first of each length", "\xc2\xa0\xe0\xa0\x80\xf0\x90\x80\x80",
         "\xc2\xa0\xe0\xa0\x80\xf0\x90\x80\x80"},
        {"around the surrogates", "\xed\x9f\xbf\xee\x80\x80", "\xed\x9f\xbf\xee\x80\x80"},
        {"C1 at both ends", "\xc2\x80\xc2\x9f", "\\u0080\\u009f"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(EscapeControls(row.text), row.shown);
    }
}

// With LineBreaks::Escaped, LF is shown as \n as well, so the forged second line stays inside the
// line that quotes it.
TEST(EscapeControls, KeepsATextOnItsOneLineWhenAsked) {
    EXPECT_EQ(EscapeControls("Empty reply\nkursofon: forged\r\n", LineBreaks::Escaped),
              "Empty reply\\nkursofon: forged\\r\\n");
}

} // namespace
} // namespace kursofon
