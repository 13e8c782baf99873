/*
 * Checks how a value is shortened for quoting. Up to QuotedValueLimit bytes it stays whole; beyond
 * that it is cut and "..." is added, and the cut moves back rather than split a UTF-8 character.
 */
#include "base/QuotedValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kursofon {
namespace {

std::string Repeat(std::size_t count, char byte = 'x') {
    return std::string(count, byte);
}

TEST(QuotedValue, KeepsShortValuesAndCutsLongOnesOutsideACharacter) {
    // The rows are built from the limit, so they keep probing its edges if its value changes.
    constexpr std::size_t Limit = QuotedValueLimit;
    const std::string twoByte = "\xC5\x82";          // "ł" in UTF-8
    const std::string threeByte = "\xE2\x82\xAC";    // "€"
    const std::string fourByte = "\xF0\x9F\x98\x80"; // an emoji
    struct Row {
        std::string name;
        std::string value;
        std::string quoted;
    };
    // The limit counts bytes of the value, without the dots. A three-byte character at offset
    // Limit - 2 also takes Limit - 1 and Limit, one byte too many, so the cut falls back to Limit
    // - 2. A two-byte character at the same offset ends at Limit - 1 and is kept.
    const std::vector<Row> rows = {
        {"empty", "", ""},
        {"short", "ten minutes", "ten minutes"},
        {"spaces kept", " 600000 ", " 600000 "},
        {"one below the limit", Repeat(Limit - 1), Repeat(Limit - 1)},
        {"at the limit", Repeat(Limit), Repeat(Limit)},
        {"one over the limit", Repeat(Limit + 1), Repeat(Limit) + "..."},
        {"a megabyte", Repeat(1 << 20), Repeat(Limit) + "..."},
        {"UTF-8 at the limit whole", Repeat(Limit - 2) + twoByte, Repeat(Limit - 2) + twoByte},
        {"two-byte character across the cut", Repeat(Limit - 1) + twoByte + "x",
         Repeat(Limit - 1) + "..."},
        {"three-byte character across the cut", Repeat(Limit - 2) + threeByte + "x",
         Repeat(Limit - 2) + "..."},
        {"four-byte character across the cut, last byte", Repeat(Limit - 3) + fourByte + "x",
         Repeat(Limit - 3) + "..."},
        {"four-byte character across the cut, second byte", Repeat(Limit - 1) + fourByte,
         Repeat(Limit - 1) + "..."},
        {"character right after the cut", Repeat(Limit) + twoByte, Repeat(Limit) + "..."},
        {"character right before the cut", Repeat(Limit - 2) + twoByte + "x",
         Repeat(Limit - 2) + twoByte + "..."},
        {"8-bit text that is not UTF-8 cut at the limit", Repeat(Limit + 5, '\xB1'),
         Repeat(Limit, '\xB1') + "..."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QuotedValue(row.value), row.quoted);
    }
}

} // namespace
} // namespace kursofon
