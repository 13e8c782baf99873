#include "web/GrowingBuffer.h"

#include <gtest/gtest.h>

namespace kursofon {
namespace {

TEST(MoveToLargerBuffer, KeepsTheTextWholeInTheLargerRoom) {
    // small texts, and ones large enough that the old pages go back as they are copied
    for (const std::size_t size : {std::size_t{0}, std::size_t{10}, std::size_t{9} << 20}) {
        SCOPED_TRACE(size);
        std::string text(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            text[i] = static_cast<char>('a' + i % 26);
        const std::string before = text;
        MoveToLargerBuffer(text, 2 * size + 64);
        EXPECT_GE(text.capacity(), 2 * size + 64);
        EXPECT_EQ(text, before);
    }
}

} // namespace
} // namespace kursofon
