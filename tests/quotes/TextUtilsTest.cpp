#include "quotes/TextUtils.h"

#include <gtest/gtest.h>

namespace kursofon {

TEST(SubstituteAll, ReplacesLeftToRightWithoutOverlapOrRescanning) {
    struct Row {
        std::string pattern, replacement, source, expected;
    };
    const std::vector<Row> rows = {
        {"-", "", "1-2-3", "123"},
        {"-", "", "-a-", "a"},       // first and last position
        {"aa", "X", "aaaaa", "XXa"}, // no overlap
        {"ab", "a", "abb", "ab"},    // a pattern the replacement forms stays
        {"xa", "a", "xxa", "xa"},    // likewise across the text before it
        {"", "X", "abc", "abc"},     // an empty pattern is never found
        {"abcd", "", "abc", "abc"},  // longer than the source
        {"A", "", "aaa", "aaa"},     // case counts
        {"x", "y", "", ""},          // empty source
        {"a", "bb", "aXa", "bbXbb"}, // a longer replacement
        {",1,20261215", "", "FW20,1,20261215,1,2\r\nKGH,1,20261215\r\nX,1,20261214\r\n",
         "FW20,1,2\r\nKGH\r\nX,1,20261214\r\n"}, // every line, line ends kept
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pattern + " in " + row.source);
        EXPECT_EQ(SubstituteAll(row.pattern, row.replacement, row.source), row.expected);
    }
}

TEST(FirstFiveFields, CutsBeforeTheFifthComma) {
    // 600 characters whose fifth comma stands at position 580 (counting from 1)
    const std::string fourFields = "a,b,c,d," + std::string(571, 'x');
    const std::string longLine = fourFields + "," + std::string(20, 'y');
    struct Row {
        std::string line, expected;
    };
    const std::vector<Row> rows = {
        {"A,B,C,D,E,F,G", "A,B,C,D,E"},
        {"a,b,c", "a,b,c"},
        {"abc", "abc"},
        {"a,b,c,d,", "a,b,c,d,"},    // four commas, empty fifth field
        {"a,b,c,d,e,", "a,b,c,d,e"}, // the fifth comma is the last character
        {",a,b,c,d,e", ",a,b,c,d"},  // a comma at the first position counts
        {",,,,,x", ",,,,"},
        {"", ""},
        {longLine, fourFields},
        {std::string(512, 'z'), std::string(512, 'z')},
    };
    ASSERT_EQ(longLine.size(), 600u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line.substr(0, 40));
        EXPECT_EQ(FirstFiveFields(row.line), row.expected);
    }
}

} // namespace kursofon
