/*
 * Pins down which error messages get a closing period, by a table of messages and the text
 * expected for each.
 */
#include "base/ErrorBoxText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kursofon {
namespace {

// The last byte is compared with "." (0x2E) as an unsigned value. "/" (0x2F) and ":" (0x3A) lie
// above it and get a period; "-" (0x2D), "," (0x2C) and "!" (0x21) lie below and do not. An empty
// message has no last byte and stays empty.
TEST(ErrorBoxText, AppendsAPeriodOnlyAfterBytesAboveIt) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"File not found", "File not found."},
        {"I/O error 13", "I/O error 13."},
        {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
        {"Socket Error # 10061\nConnection refused", "Socket Error # 10061\nConnection refused."},
        {"ends in a colon:", "ends in a colon:."},
        {"ends in a slash/", "ends in a slash/."},
        {"Cannot read URL http://x/a.TXT", "Cannot read URL http://x/a.TXT."},
        {"z\xC4\x85", "z\xC4\x85."}, // a byte above 0x7F sorts after "." too
        {"", ""},
        {"Already ends.", "Already ends."},
        {"Quoted 'x'", "Quoted 'x'"},
        {"(in brackets)", "(in brackets)"},
        {"Stop!", "Stop!"},
        {"trailing space ", "trailing space "},
        {"line break\r\n", "line break\r\n"},
        {"minus-", "minus-"},
        {"comma,", "comma,"},
    };
    for (const auto& [message, shown] : rows) {
        SCOPED_TRACE(message);
        EXPECT_EQ(ErrorBoxText(message), shown);
    }
}

} // namespace
} // namespace kursofon
