/*
 * Checks how an SMTP reply is collected line by line, capped, turned into error text and searched
 * for the extensions it announces. The reading tests hand ReadReply a callback that yields one
 * scripted line per call, then compare the code, the texts and the number of lines consumed, since
 * a line too many would belong to the next reply. The later tests build Reply values directly.
 * Tables of cases put the row's name or text into the trace, so a failure tells which row broke.
 */
#include "smtp/SmtpReply.h"

#include "base/EscapedText.h"

#include "smtp/SmtpErrors.h"

#include <gtest/gtest.h>

#include <deque>

namespace kursofon {
namespace {

// Feeds the lines in turn and reports how many ReadReply took.
struct LineFeed {
    std::deque<std::string> lines;
    std::size_t taken = 0;
    // Throws when the script runs dry, so a reader that misses the end of a reply fails the test
    // instead of calling front() on an empty deque.
    std::string Next() {
        if (lines.empty())
            throw std::runtime_error("read past the end");
        ++taken;
        std::string line = lines.front();
        lines.pop_front();
        return line;
    }
};

// count copies of line.
std::deque<std::string> Lines(std::size_t count, const std::string& line) {
    return std::deque<std::string>(count, line);
}

std::deque<std::string> operator+(std::deque<std::string> lines, const std::string& last) {
    lines.push_back(last);
    return lines;
}

std::vector<std::string> operator+(std::vector<std::string> first,
                                   const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace

TEST(ReadReply, ReadsCodeTextAndContinuationLines) {
    struct Row {
        std::string name;
        std::deque<std::string> lines;
        int code;
        std::vector<std::string> text;
        std::size_t taken;
    };
    // A spare "next" after the final line shows, through taken, that reading stopped in time. The
    // text starts at index 4 whatever stands at index 3, so "250OK" gives "K" and a bare "250"
    // gives an empty text. A code that is no number, such as 25a, becomes 0 but still has to match
    // on the closing line.
    const std::vector<Row> rows = {
        {"one line", {"250 OK", "next"}, 250, {"OK"}, 1},
        {"several lines",
         {"250-mail.example.com", "250-AUTH LOGIN", "250 HELP", "next"},
         250,
         {"mail.example.com", "AUTH LOGIN", "HELP"},
         3},
        {"end line compared without case", {"25a-x", "25A y", "next"}, 0, {"x", "y"}, 2},
        {"only the same code and a space end it",
         {"250-a", "251 b", "250-c", "250 d"},
         250,
         {"a", "b", "c", "d"},
         4},
        {"a line shorter than four ends it", {"250-a", "250", "next"}, 250, {"a", ""}, 2},
        {"trimmed of spaces and control characters", {" \t250 OK \x01", "next"}, 250, {"OK"}, 1},
        {"empty lines skipped", {"", "   ", "220-a", "", "220 b"}, 220, {"a", "b"}, 5},
        {"no number", {"XYZ fine"}, 0, {"fine"}, 1},
        {"short first line", {"354"}, 354, {""}, 1},
        {"text from the fifth character",
         {"550 5.1.1  No such user"},
         550,
         {"5.1.1  No such user"},
         1},
        {"no space after the code", {"250OK"}, 250, {"K"}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LineFeed feed{row.lines};
        const Reply reply = ReadReply([&] { return feed.Next(); });
        EXPECT_EQ(reply.code, row.code);
        EXPECT_EQ(reply.lines, row.text);
        EXPECT_EQ(feed.taken, row.taken);
    }
}

TEST(ReadReply, ReplyLongerThanTheCapIsAnError) {
    struct Row {
        std::string name;
        std::deque<std::string> lines;
        std::size_t maxLength;
        bool tooLong;
    };
    // A line counts one more than its characters: "250 OK" needs 6 + 1 = 7, and "250-abc" with
    // "250 x" needs 8 + 6 = 14. Two skipped empty lines make 1 + 1 + 7 = 9, and a third makes 10.
    // SIZE_MAX takes the length out of play, which leaves the number of lines as the limit under
    // test.
    const std::vector<Row> rows = {
        {"one line that fits exactly with its end", {"250 OK"}, 7, false},
        {"one line a byte over", {"250 OK"}, 6, true},
        {"continuation lines add up", {"250-abc", "250 x"}, 14, false},
        {"continuation lines add up past the cap", {"250-abc", "250 x"}, 13, true},
        {"skipped empty lines count too", {"", "", "250 OK"}, 9, false},
        {"skipped empty lines past the cap", {"", "", "", "250 OK"}, 9, true},
        {"as many lines as allowed", Lines(MaxReplyLines - 1, "250-a") + "250 b", SIZE_MAX, false},
        {"a line more", Lines(MaxReplyLines, "250-a") + "250 b", SIZE_MAX, true},
        {"empty lines not counted", Lines(MaxReplyLines, "") + "250 b", SIZE_MAX, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LineFeed feed{row.lines};
        auto read = [&] { return ReadReply([&] { return feed.Next(); }, row.maxLength); };
        if (row.tooLong)
            EXPECT_THROW(read(), EIdReplyTooLong);
        else
            EXPECT_NO_THROW(read());
    }
}

TEST(ReadReply, EndlessRepliesStopAtTheCap) {
    for (const std::string line : {"250-x", "", "  "}) {
        SCOPED_TRACE(testing::PrintToString(line));
        std::size_t taken = 0;
        try {
            // The first line opens a reply and the line under test then repeats for ever, so
            // nothing but a cap can end the call.
            ReadReply([&] {
                ++taken;
                return taken == 1 ? std::string("250-first") : line;
            });
            ADD_FAILURE() << "an endless reply ended";
        } catch (const EIdReplyTooLong& error) {
            EXPECT_EQ(error.Message(), "Max reply length exceeded.");
        }
        // Even an empty line adds at least 1 to the length, so a reader that keeps the cap cannot
        // take more lines than this.
        EXPECT_LE(taken, MaxReplyLength);
    }
}

// The text of an error: every line ended by a line break, those after the first indented, so that
// none of them passes for a line of the program's own; and a few kilobytes at the most, cut with
// a mark that says so.
TEST(ReadReply, TextIsIndentedAndBounded) {
    EXPECT_EQ((Reply{550, {"first", "second"}}.Text()), "first\n    second\n");
    EXPECT_EQ(Reply{}.Text(), "");
    const std::string cutMark = "    [the server's reply is cut here]\n";
    struct Row {
        std::string name;
        Reply reply;
    };
    // Every row is long enough to be cut, each in its own way: among many short lines, within a
    // single line that has no break, and among two-byte characters, where a cut at a fixed byte
    // could split one.
    const std::vector<Row> rows = {
        {"ten thousand lines", Reply{550, std::vector<std::string>(10000, "no such user")}},
        {"one long line", Reply{550, {std::string(16384, 'x')}}},
        {"lines of UTF-8", Reply{550, std::vector<std::string>(2000, "żółć")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = row.reply.Text();
        EXPECT_LE(text.size(), MaxReplyTextLength);
        EXPECT_TRUE(text.ends_with(cutMark)) << text.substr(text.size() - 100);
        for (std::size_t at = text.find('\n'); at + 1 < text.size(); at = text.find('\n', at + 1))
            EXPECT_EQ(text.substr(at + 1, 4), "    ") << at;
        // Cut between characters, never inside one.
        EXPECT_EQ(EscapeControls(text), text);
    }
}

TEST(AnnouncedMechanisms, CollectsWordsOfAuthLinesOnce) {
    struct Row {
        std::vector<std::string> ehloText;
        std::vector<std::string> expected;
    };
    // Words are split at spaces and at =, put in upper case and kept in order of first appearance,
    // so the LOGIN of "AUTH=LOGIN=XOAUTH2" is dropped after "AUTH LOGIN PLAIN". AUTH has to be a
    // word of its own at the start: AUTHLOGIN and XAUTH yield nothing.
    const std::vector<Row> rows = {
        {{"mail.example.com", "AUTH PLAIN LOGIN", "8BITMIME"}, {"PLAIN", "LOGIN"}},
        {{"x", "auth login cram-md5"}, {"LOGIN", "CRAM-MD5"}},
        {{"x", "AUTH=LOGIN"}, {"LOGIN"}},
        {{"x", "AUTH LOGIN PLAIN", "AUTH=LOGIN=XOAUTH2"}, {"LOGIN", "PLAIN", "XOAUTH2"}},
        {{"x", "AUTH  PLAIN   LOGIN "}, {"PLAIN", "LOGIN"}},
        {{"x", "AUTHLOGIN", "XAUTH LOGIN", "SIZE 1000"}, {}},
        {{"x", "AUTH"}, {}},
        {{}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.ehloText));
        EXPECT_EQ(AnnouncedMechanisms(Reply{250, row.ehloText}), row.expected);
    }
}

TEST(AnnouncedMechanisms, KeepsTheFirstHundredOfAnyNumber) {
    std::vector<std::string> words;
    std::string line = "AUTH LOGIN";
    for (int i = 0; i < 3000; ++i) {
        words.push_back("X" + std::to_string(i));
        line += " " + words.back() + " LOGIN";
    }
    // LOGIN follows every X word, yet its repeats use up no places: LOGIN and X0 to X98 make the
    // hundred.
    const std::vector<std::string> first99(words.begin(), words.begin() + 99);
    EXPECT_EQ(AnnouncedMechanisms(Reply{250, {"x", line}}),
              std::vector<std::string>{"LOGIN"} + first99);
    // PLAIN and LOGIN come first here, which leaves room for X0 to X97; CRAM-MD5 arrives once the
    // list is full.
    const std::vector<std::string> first98(words.begin(), words.begin() + 98);
    EXPECT_EQ(AnnouncedMechanisms(Reply{250, {"x", "AUTH PLAIN", line, "AUTH=CRAM-MD5"}}),
              (std::vector<std::string>{"PLAIN", "LOGIN"} + first98));
}

// The whole line has to be the word, in either case; a letter more before or after it is no match.
TEST(AnnouncesStartTls, LooksForItsOwnLine) {
    EXPECT_TRUE(AnnouncesStartTls(Reply{250, {"x", "STARTTLS", "AUTH LOGIN"}}));
    EXPECT_TRUE(AnnouncesStartTls(Reply{250, {"x", "starttls"}}));
    EXPECT_FALSE(AnnouncesStartTls(Reply{250, {"x", "AUTH LOGIN", "XSTARTTLS"}}));
    EXPECT_FALSE(AnnouncesStartTls(Reply{250, {"STARTTLSX"}}));
}

} // namespace kursofon
