/*
 * Checks how a date is rendered by a format, and that the date stamp is the current day as
 * yyyyMMdd. The stamp tests swap the clock through Clock::Replace, which is shared by the whole
 * process, so the fixture puts it back after each of them.
 */
#include "quotes/DateStamp.h"

#include "base/Clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace kursofon {

TEST(RenderShortDate, RendersTheDateLettersAndCopiesEverythingElse) {
    struct Row {
        std::string format;
        QDate date;
        std::string expected;
    };
    // One letter gives the number without padding, two give two digits: day 4 is "4" for d and
    // "04" for dd, while day 24 is "24" for d.
    const std::vector<Row> rows = {
        {std::string(ShortDateFormat), {2026, 12, 15}, "2026-12-15"},
        {"yyyy-MM-dd", {2026, 3, 4}, "2026-03-04"},
        {"yy-MM-dd", {2026, 3, 4}, "26-03-04"},
        {"yy-MM-dd", {2005, 1, 9}, "05-01-09"},
        {"yyyy-M-d", {2026, 3, 4}, "2026-3-4"},
        {"yyyy-M-d", {2026, 11, 24}, "2026-11-24"},
        {"dd.MM.yyyy", {2026, 3, 4}, "04.03.2026"},
        {"d/M/yy", {2026, 10, 31}, "31/10/26"},
        {"yyyyMMdd", {2026, 2, 1}, "20260201"},
        {"d. M yyyy r.", {2026, 2, 1}, "1. 2 2026 r."}, // a space and other letters are copied
        {"yyy", {2026, 2, 1}, "26y"},                   // the longest group that fits, then a copy
        {"", {2026, 2, 1}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format + " " + row.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(RenderShortDate(row.format, row.date), row.expected);
    }
}

class DateStampTest : public testing::Test {
protected:
    // The replaced clock refers to local variables of its test, so it must not outlive that test.
    void TearDown() override { Clock::Replace({}); }
};

TEST_F(DateStampTest, ReadsTheClockAtEveryCallAcrossMidnight) {
    std::vector<QDateTime> readings = {
        {{2026, 12, 31}, QTime(23, 59, 59, 999)},
        {{2027, 1, 1}, QTime(0, 0)},
        {{2027, 1, 1}, QTime(0, 0, 1)},
    };
    // Counts the clock readings. Three calls must use exactly three, so a stamp kept from an
    // earlier call would show; at() throws if a call reads the clock more often.
    std::size_t next = 0;
    Clock::Replace([&] { return readings.at(next++); });
    EXPECT_EQ(DateStamp(), "20261231");
    EXPECT_EQ(DateStamp(), "20270101");
    EXPECT_EQ(DateStamp(), "20270101");
    EXPECT_EQ(next, readings.size());
}

TEST_F(DateStampTest, IsTodaysDateFromTheSystemClockByDefault) {
    // Midnight may pass while the test runs, so the stamp may match the date read before it or the
    // one read after.
    const QDate before = QDate::currentDate();
    const std::string stamp = DateStamp();
    const QDate after = QDate::currentDate();
    EXPECT_TRUE(stamp == before.toString("yyyyMMdd").toStdString() ||
                stamp == after.toString("yyyyMMdd").toStdString())
        << stamp;
}

} // namespace kursofon
