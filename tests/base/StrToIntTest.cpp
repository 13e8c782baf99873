/*
 * Runs StrToInt over a table of texts it must turn into a 32-bit number and a table it must refuse
 * with an EConvertError quoting the text. Leading spaces are accepted, then decimal digits with an
 * optional sign, or unsigned hexadecimal digits after $, x or 0x.
 */
#include "base/StrToInt.h"

#include "base/Errors.h"
#include "base/QuotedValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kursofon {
namespace {

TEST(StrToInt, AcceptsDecimalAndHexadecimalText) {
    // Hexadecimal digits fill the 32 bits as they stand, so $FFFFFFFF is -1, while the decimal
    // 2147483648 is out of range.
    const std::vector<std::pair<std::string, std::int32_t>> rows = {
        {"600000", 600000},
        {"0", 0},
        {"-0", 0},
        {"+42", 42},
        {"-120000", -120000},
        {"0000600000", 600000},
        {" 600000", 600000},
        {"   -7", -7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$927C0", 600000},
        {"0x927C0", 600000},
        {"0X927c0", 600000},
        {"x927C0", 600000},
        {"X927C0", 600000},
        {"  $10", 16},
        {"$0", 0},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"$ffffffff", -1},
        {"0x00000000000000000001", 1},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE("'" + text + "'");
        EXPECT_EQ(StrToInt(text), expected);
    }
}

TEST(StrToInt, RejectsEverythingElseWithTheTextInTheMessage) {
    // The last row states its length of 7 so that the zero byte belongs to the text; without it
    // the row would be a valid 600000.
    const std::vector<std::string> rows = {
        "",
        " ",
        "+",
        "-",
        "600000 ",
        "600000x",
        "\t600000",
        "6 00000",
        "2147483648",
        "-2147483649",
        "99999999999999999999",
        "$",
        "0x",
        "x",
        "$100000000",
        "$G",
        "-$927C0",
        "+$10",
        "-0x10",
        "$-10",
        "0x 10",
        "$10 ",
        "1.5",
        "1e3",
        "ten minutes",
        std::string("600000\0", 7),
    };
    for (const auto& text : rows) {
        SCOPED_TRACE("'" + text + "'");
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted";
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.Message(), "'" + text + "' is not a valid integer value");
        }
    }
}

TEST(StrToInt, MessageQuotesAtMostTheStartOfALongText) {
    // Over a megabyte of input: the message may keep just the first QuotedValueLimit characters,
    // followed by three dots.
    const std::string longWords = "ten minutes" + std::string(1 << 20, ' ');
    try {
        StrToInt(longWords);
        ADD_FAILURE() << "accepted";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message(), "'" + longWords.substr(0, QuotedValueLimit) +
                                       "...' is not a valid integer value");
    }
}

} // namespace
} // namespace kursofon
