/*
 * Checks how a mail message is built up and written out as the text an SMTP client sends. A body
 * string is cut into lines, and those lines are later joined again with CR LF below the headers, a
 * leading dot doubled on the way. The steps are first tested alone, with tables of edge cases, and
 * the last test runs them together on a whole message. Each time carries its own zone or offset,
 * so the results do not depend on the zone of the machine.
 */
#include "smtp/MessageText.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace kursofon {

TEST(TIdMessage, SetBodyTextSplitsAtEveryKindOfLineBreak) {
    struct Row {
        std::string text;
        std::vector<std::string> lines;
    };
    // A break ends a line and does not start another, so "a\r" is one line and an empty text has
    // none. CR LF is taken as a pair: in "a\r\n\r\nb" the first pair ends "a" and the second ends
    // an empty line, which leaves three lines.
    const std::vector<Row> rows = {
        {"FW20,1\r\nKGH,2\r\n", {"FW20,1", "KGH,2"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\n\rb", {"a", "", "b"}}, // LF CR is two breaks
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}}, // one break: one empty line
        {"a\r", {"a"}},
        {"", {}},
        {"no break", {"no break"}},
    };
    for (const auto& row : rows) {
        // Prints the CR and LF of the text as escapes, so that a failing row can be told from the
        // others.
        SCOPED_TRACE(testing::PrintToString(row.text));
        TIdMessage message;
        message.SetBodyText(row.text);
        EXPECT_EQ(message.Body, row.lines);
    }
}

TEST(TIdMessage, ClearEmptiesEverything) {
    // Each field checked below is filled first, as a new message could pass those checks without
    // Clear doing anything.
    TIdMessage message;
    message.From.Address = "a@example.com";
    message.Sender.Address = "a@example.com";
    message.Recipients = {{"b@example.com"}};
    message.Subject = "DIV20IR";
    message.Body = {"x"};
    message.Clear();
    EXPECT_EQ(message.From.Address, "");
    EXPECT_EQ(message.Sender.Address, "");
    EXPECT_TRUE(message.Recipients.empty());
    EXPECT_EQ(message.Subject, "");
    EXPECT_TRUE(message.Body.empty());
}

TEST(DotStuffed, DoublesOnlyALeadingDot) {
    // In SMTP a line holding a single dot ends the message, and the receiver takes one leading dot
    // off other lines. A dot after the first character, or after a space, is therefore left as it
    // is.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {".", ".."}, {".5,1", "..5,1"}, {"..", "..."}, {"a.b.", "a.b."}, {"", ""}, {" .", " ."},
    };
    for (const auto& [line, expected] : rows)
        EXPECT_EQ(DotStuffed(line), expected) << line;
}

TEST(DateHeaderValue, WritesTheInternetDateForm) {
    struct Row {
        QDateTime time;
        std::string expected;
    };
    // The offset is in seconds east of UTC and makes a zone without daylight saving.
    const auto at = [](int y, int mo, int d, int h, int mi, int s, int offsetSeconds) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(offsetSeconds));
    };
    // The day has no leading zero, but the time has. The sign belongs to the whole offset: -19800
    // seconds is 5 hours 30 minutes west and gives -0530. With -1800 the hours are 0, so a sign
    // taken from them would be lost and -0030 would come out as +0030.
    const std::vector<Row> rows = {
        {at(2026, 2, 3, 9, 45, 0, 3600), "Tue, 3 Feb 2026 09:45:00 +0100"},
        {at(2026, 7, 19, 16, 5, 9, 7200), "Sun, 19 Jul 2026 16:05:09 +0200"},
        {at(2025, 12, 31, 0, 0, 0, 0), "Wed, 31 Dec 2025 00:00:00 +0000"},
        {at(2026, 1, 5, 23, 59, 59, -(5 * 3600 + 30 * 60)), "Mon, 5 Jan 2026 23:59:59 -0530"},
        {at(2026, 3, 7, 12, 0, 0, 5 * 3600 + 45 * 60), "Sat, 7 Mar 2026 12:00:00 +0545"},
        {at(2026, 4, 10, 8, 0, 0, -1800), "Fri, 10 Apr 2026 08:00:00 -0030"},
        {at(2026, 6, 4, 8, 0, 0, 0), "Thu, 4 Jun 2026 08:00:00 +0000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(DateHeaderValue(row.time), row.expected);
    }
}

TEST(DateHeaderValue, FollowsDaylightSavingOfTheLocalZone) {
    const QTimeZone warsaw("Europe/Warsaw");
    // The zone comes from the time zone data of the machine; without it the comparisons below
    // would mean nothing, so the test stops here.
    ASSERT_TRUE(warsaw.isValid());
    EXPECT_EQ(DateHeaderValue(QDateTime(QDate(2026, 1, 15), QTime(10, 0), warsaw)),
              "Thu, 15 Jan 2026 10:00:00 +0100");
    // The same zone and hour as in January, but one hour further from UTC: the offset follows the
    // date being written, not the date of the run.
    EXPECT_EQ(DateHeaderValue(QDateTime(QDate(2026, 7, 15), QTime(10, 0), warsaw)),
              "Wed, 15 Jul 2026 10:00:00 +0200");
}

TEST(MessageText, HeadersInOrderThenTheDotStuffedBody) {
    TIdMessage message;
    message.From.Address = "kursofon@example.com";
    message.Sender.Address = "kursofon@example.com";
    message.Recipients = {{"48601100200@text.plusgsm.pl"}};
    message.Subject = "DIV20IR";
    // The second line needs its dot doubled, and the empty last line must still come out as a CR
    // LF of its own.
    message.Body = {"FW20,1,2310", ".KGH,1,150", ""};
    const QDateTime time(QDate(2026, 2, 3), QTime(9, 45), QTimeZone(3600));
    // The empty line after Date separates the headers from the body. The text ends with the last
    // body line and does not include the lone dot that closes a message in SMTP.
    EXPECT_EQ(MessageText(message, time), "From: kursofon@example.com\r\n"
                                          "Subject: DIV20IR\r\n"
                                          "To: 48601100200@text.plusgsm.pl\r\n"
                                          "Sender: kursofon@example.com\r\n"
                                          "Date: Tue, 3 Feb 2026 09:45:00 +0100\r\n"
                                          "\r\n"
                                          "FW20,1,2310\r\n"
                                          "..KGH,1,150\r\n"
                                          "\r\n");
}

} // namespace kursofon
