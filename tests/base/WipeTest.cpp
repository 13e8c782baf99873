#include "base/Wipe.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kursofon {
namespace {

// Every byte the string's buffer holds is zero afterwards, also those past its size that a longer
// value or a move left behind, and the string is empty.
TEST(Wipe, ZeroesTheWholeBuffer) {
    struct Row {
        std::string name;
        std::string text;
        std::size_t shortenTo;
    };
    const std::vector<Row> rows = {
        {"short, kept inside the string", "s3cret!", 7},
        {"long, on the heap", std::string(200, 'p'), 200},
        {"shortened after it was long", std::string(200, 'p'), 3},
        {"empty", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text = row.text;
        text.resize(row.shortenTo);
        const char* const buffer = text.data();
        const std::size_t capacity = text.capacity();
        Wipe(text);
        EXPECT_TRUE(text.empty());
        ASSERT_EQ(text.data(), buffer); // the same buffer, still owned by the string
        for (std::size_t at = 0; at < capacity; ++at)
            ASSERT_EQ(buffer[at], '\0') << at;
    }
}

TEST(Wipe, WipedOnExitWipesHoweverTheScopeEnds) {
    std::string text = "s3cret!";
    try {
        const WipedOnExit wiped(text);
        throw 1;
    } catch (int) {
    }
    EXPECT_TRUE(text.empty());
    for (std::size_t at = 0; at < text.capacity(); ++at)
        ASSERT_EQ(text.data()[at], '\0') << at;
}

} // namespace
} // namespace kursofon
