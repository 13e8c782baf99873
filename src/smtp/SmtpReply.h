#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kursofon {

// One reply of the server: its code (0 when the first line does not begin with a number) and its
// lines, each from the fifth character on.
struct Reply {
    int code = 0;
    std::vector<std::string> lines;

    // The message of an error about this reply: the lines, each followed by a line break, those
    // after the first indented by four spaces, so that no line of it passes for one of the
    // program's own where it is printed; at most MaxReplyTextLength bytes, cut between
    // characters and marked so on a last line "    [the server's reply is cut here]".
    std::string Text() const;
};

// The most bytes of a reply's Text(): enough for any honest refusal, small enough for a box.
constexpr std::size_t MaxReplyTextLength = 4096;

// The most one reply may take, its line ends and empty lines included. A real reply, even an EHLO
// reply with every extension, stays below a few kilobytes; at this size no server means well,
// and what the reply holds in memory stays a few megabytes at worst.
constexpr std::size_t MaxReplyLength = 1024 * 1024;
// And the most lines: each one kept costs its text and a few dozen bytes more, so many short lines
// would otherwise take many times the bytes they came in.
constexpr std::size_t MaxReplyLines = 10000;

// Reads one reply from nextLine, which gives the raw lines (without line ends) one at a time. Each
// line is trimmed of spaces and control characters; empty lines are skipped. A first line with
// "-" as its fourth character starts a reply of several lines, which ends with a line that begins
// with the same three characters and a space (in any case), or with one shorter than four.
// Lines that add up to more than maxLength bytes, each counted with one byte for its end, or
// more than MaxReplyLines lines that are not empty, are EIdReplyTooLong.
Reply ReadReply(const std::function<std::string()>& nextLine,
                std::size_t maxLength = MaxReplyLength);

// The most mechanisms kept from one EHLO reply. Real servers announce a handful; the words past
// this many are not looked at, so a reply of a megabyte of names costs no more than reading it.
constexpr std::size_t MaxMechanisms = 100;

// The authentication mechanisms an EHLO reply announces: from every line that begins with
// "AUTH " or "AUTH=" (in any case), the words after it, upper-cased, "=" counting as a space,
// each once, in order of appearance, the first MaxMechanisms of them. Linear in the reply's size.
std::vector<std::string> AnnouncedMechanisms(const Reply& ehloReply);

// Whether an EHLO reply offers STARTTLS.
bool AnnouncesStartTls(const Reply& ehloReply);

} // namespace kursofon
