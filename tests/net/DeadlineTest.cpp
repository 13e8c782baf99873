#include "net/Deadline.h"

#include <gtest/gtest.h>

namespace kursofon {
namespace {

using namespace std::chrono_literals;

TEST(MillisecondsLeft, RoundsUpSoThatNoWaitEndsEarly) {
    // Less than a millisecond left still waits a millisecond, not zero: poll() would return at
    // once and the wait would end before its deadline.
    const Deadline deadline = std::chrono::steady_clock::now() + 250us;
    const int left = MillisecondsLeft(deadline);
    if (std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(left, 1);
    }
}

TEST(MillisecondsLeft, NothingOncePassedAndAtMostABillion) {
    EXPECT_EQ(MillisecondsLeft(std::chrono::steady_clock::now() - 1ms), 0);
    EXPECT_EQ(MillisecondsLeft(std::chrono::steady_clock::now() - 24h), 0);
    EXPECT_EQ(MillisecondsLeft(std::chrono::steady_clock::now() + 24h * 30), 1'000'000'000);
    const int hour = MillisecondsLeft(std::chrono::steady_clock::now() + 1h);
    EXPECT_GT(hour, 3'599'000);
    EXPECT_LE(hour, 3'600'000);
}

} // namespace
} // namespace kursofon
