// The decision to send and what the sending step leaves behind, in whole cycles.
#include "cycle/CycleRig.h"

#include <deque>

namespace kursofon::test {

// Checks in whole cycles when a report goes out by SMTP and what a cycle leaves in the caption,
// the message and the server's transcript. Each test sets the clock or the server's replies, then
// lets a Rig run one or two cycles and compares what they left. The clock is read several times in
// a cycle, in a fixed order, and some tests depend on that order and number. The plain tests check
// the two helpers for the recipient address and the caption's time without any cycle.
class Sending : public DispatchTest {};

TEST(ComposeRecipientAddress, JoinsThePiecesBeforeTheGatewayDomain) {
    EXPECT_EQ(ComposeRecipientAddress("486", "011", "002003"), "486011002003@text.plusgsm.pl");
    // The pieces are joined as they stand, with no separator and no check for emptiness: "48",
    // "601" and "" give 48601 before the domain.
    EXPECT_EQ(ComposeRecipientAddress("48", "601", ""), "48601@text.plusgsm.pl");
    EXPECT_EQ(ComposeRecipientAddress("", "", ""), "@text.plusgsm.pl");
    EXPECT_EQ(SmsGatewaySuffix.front(), '@');
}

TEST_F(Sending, SendsOnlyWithTheBoxTickedInsideTheWindowAndWithAReport) {
    struct Row {
        std::string name;
        bool ticked;
        std::string report;
        QTime time;
        bool sends;
    };
    // The window is half open: 09:30:14.400 already sends and 16:59:57.120 no longer does, so the
    // rows stand one millisecond apart at each end. Only a report without a single character
    // counts as empty; a lone line break is sent.
    const std::vector<Row> rows = {
        {"inside the window", true, Report, QTime(12, 0), true},
        {"box not ticked", false, Report, QTime(12, 0), false},
        {"empty report", true, "", QTime(12, 0), false},
        {"one line break is a report", true, "\r\n", QTime(12, 0), true},
        {"09:30:14.399", true, Report, QTime(9, 30, 14, 399), false},
        {"09:30:14.400", true, Report, QTime(9, 30, 14, 400), true},
        {"16:59:57.119", true, Report, QTime(16, 59, 57, 119), true},
        {"16:59:57.120", true, Report, QTime(16, 59, 57, 120), false},
        {"09:30 is too early", true, Report, QTime(9, 30), false},
        {"midnight", true, Report, QTime(0, 0), false},
        {"box not ticked at noon", false, "", QTime(12, 0), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SetClock(row.time);
        Rig rig;
        const auto caption = rig.Cycle(row.report, row.ticked);
        if (row.sends) {
            EXPECT_EQ(caption, "Last SMS at " + row.time.toString("HH:mm:ss"));
            EXPECT_NE(rig.server.TranscriptOnceClosed(), Lines{});
        } else {
            EXPECT_EQ(caption, std::nullopt);
            EXPECT_EQ(rig.server.TranscriptOnceClosed(), Lines{}); // no connection at all
            // An untouched message shows that the decision falls before the recipient and the body
            // are filled in.
            EXPECT_TRUE(rig.IdMessage1.Recipients.empty());
            EXPECT_TRUE(rig.IdMessage1.Body.empty());
        }
    }
}

TEST_F(Sending, FirstReadingDecidesTheOpeningSecondTheClosing) {
    struct Row {
        std::string name;
        std::deque<QTime> readings;
        bool sends;
    };
    // In the first row 16:59:57.119 is past the opening and 09:30:14.399 is before the closing, so
    // the report is sent although the second reading alone lies too early. The same early time as
    // first reading, in the next row, stops the send.
    const std::vector<Row> rows = {
        {"late first, early second", {QTime(16, 59, 57, 119), QTime(9, 30, 14, 399)}, true},
        {"early first", {QTime(9, 30, 14, 399), QTime(12, 0)}, false},
        {"late second", {QTime(12, 0), QTime(16, 59, 57, 120)}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // These three are used up before the decision, so the row's own two readings fall on it. A
        // fetch that read the clock only twice would shift them: the decision would then see noon
        // and the row's first time.
        std::deque<QTime> readings(3, QTime(12, 0)); // the fetch's, for the day's stamp
        readings.insert(readings.end(), row.readings.begin(), row.readings.end());
        Clock::Replace([&readings] {
            const QTime time = readings.front();
            // The last reading stays in the queue, so front() always has an element and the
            // readings after the decision repeat it.
            if (readings.size() > 1)
                readings.pop_front();
            return QDateTime(QDate(2026, 2, 3), time, QTimeZone(3600));
        });
        Rig rig;
        EXPECT_EQ(rig.Cycle().has_value(), row.sends);
    }
}

TEST_F(Sending, CaptionTimeIsReadAfterDisconnecting) {
    // The clock moves on by one second at every reading: three for the fetch's stamps, two for
    // the decision, one for the "Date" header, one for the caption.
    QTime time(10, 0, 0);
    Clock::Replace([&time] {
        const QTime now = time;
        time = time.addSecs(1);
        return QDateTime(QDate(2026, 2, 3), now, QTimeZone(3600));
    });
    Rig rig;
    // The fetch reads 10:00:00 to 10:00:02, the decision 10:00:03 and 10:00:04, the header
    // 10:00:05 and the caption 10:00:06. One more reading before the header would move both
    // expected times.
    EXPECT_EQ(rig.Cycle(), "Last SMS at 10:00:06");
    const Lines transcript = rig.server.TranscriptOnceClosed();
    EXPECT_NE(
        std::find(transcript.begin(), transcript.end(), "Date: Tue, 3 Feb 2026 10:00:05 +0100"),
        transcript.end());
}

TEST_F(Sending, FailedCycleLeavesCaptionAloneAndNoRecipientForTheNext) {
    Rig rig;
    // The queued refusal serves one MAIL command only, so the second cycle succeeds. The error
    // text drops the code 451 and ends in a line break.
    rig.server.QueueReply("MAIL", {"451 4.3.0 try again"});
    EXPECT_EQ(rig.FailingCycle(), "4.3.0 try again\n");
    EXPECT_EQ(rig.IdMessage1.Recipients.size(), 1u); // the failed cycle ended before emptying it
    EXPECT_EQ(rig.Cycle(), "Last SMS at 09:45:00");
    // The first cycle stopped at MAIL and never reached RCPT, so the single line belongs to the
    // second. A recipient left over from the failed cycle would make it two.
    const Lines transcript = rig.server.TranscriptOnceClosed();
    EXPECT_EQ(
        std::count(transcript.begin(), transcript.end(), "RCPT TO:<486011002003@text.plusgsm.pl>"),
        1);
}

TEST(LongTimeText, FollowsTheLocaleWithoutTheZone) {
    struct Row {
        QLocale locale;
        QTime time;
        QString expected;
    };
    const std::vector<Row> rows = {
        {QLocale(QLocale::Polish, QLocale::Poland), QTime(9, 5, 7), "09:05:07"},
        {QLocale(QLocale::German, QLocale::Germany), QTime(16, 59, 57), "16:59:57"},
        {QLocale(QLocale::English, QLocale::UnitedStates), QTime(9, 5, 7), "9:05:07 AM"},
        {QLocale(QLocale::English, QLocale::UnitedStates), QTime(16, 59, 57), "4:59:57 PM"},
        {QLocale(QLocale::Chinese, QLocale::China), QTime(16, 59, 57), "16:59:57"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.locale.name().toStdString());
        QLocale::setDefault(row.locale);
        EXPECT_EQ(LongTimeText(row.time), row.expected);
    }
    // The default locale is shared by the whole process; without this, later tests would run with
    // the last row's Chinese one.
    QLocale::setDefault(QLocale::system());
}

} // namespace kursofon::test
