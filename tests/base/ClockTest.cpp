/*
 * Checks that the clock reads a replaced time source, and system time again after an empty one.
 */
#include "base/Clock.h"

#include <gtest/gtest.h>

namespace kursofon {

TEST(Clock, ReplacedSourceIsReadUntilRestored) {
    const QDateTime fixed(QDate(2026, 2, 3), QTime(9, 45));
    Clock::Replace([&] { return fixed; });
    EXPECT_EQ(Clock::Now(), fixed);
    Clock::Replace({});
    EXPECT_LE(qAbs(Clock::Now().secsTo(QDateTime::currentDateTime())), 5);
}

} // namespace kursofon
