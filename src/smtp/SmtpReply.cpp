/*
 * Turns the server's raw lines into a Reply and answers questions about it. ReadReply pulls lines
 * from its callback until the reply ends, taking the code from the first one and keeping each
 * line's text without its code. AnnouncedMechanisms and AnnouncesStartTls then search those texts,
 * and Text renders them for an error message. Limits on bytes, lines, mechanisms and rendered text
 * bound what a server can make the client hold.
 */
#include "smtp/SmtpReply.h"

#include "smtp/SmtpErrors.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

namespace kursofon {
namespace {

bool IsSpaceOrControl(char c) {
    // As a signed char, a UTF-8 byte above 0x7F would be negative and count as a control
    // character.
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' || byte == 0x7F;
}

std::string Trimmed(const std::string& line) {
    const auto first = std::find_if_not(line.begin(), line.end(), IsSpaceOrControl);
    const auto last = std::find_if_not(line.rbegin(), line.rend(), IsSpaceOrControl).base();
    // In a blank line first is the end and last the beginning, so the range would run backwards.
    return first < last ? std::string(first, last) : std::string();
}

std::string UpperCased(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// firstLine must not be empty: all_of holds for no digits, and std::stoi would throw. ReadReply
// passes only non-empty lines.
int CodeOf(const std::string& firstLine) {
    const std::string digits = firstLine.substr(0, 3);
    const bool isNumber =
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    return isNumber ? std::stoi(digits) : 0;
}

bool EndsReply(const std::string& line, const std::string& firstLine) {
    // The length is tested first, so that line[3] exists. After "250-a", "250-b" goes on and "250
    // c" ends the reply.
    return line.size() < 4 ||
           (line[3] == ' ' && UpperCased(line.substr(0, 3)) == UpperCased(firstLine.substr(0, 3)));
}

} // namespace

std::string Reply::Text() const {
    static constexpr std::string_view Indent = "    ";
    static constexpr std::string_view CutMark = "    [the server's reply is cut here]\n";
    std::string text;
    for (const auto& line : lines) {
        const std::string_view indent = text.empty() ? std::string_view() : Indent;
        // Keeps space for the mark even after a full line: 4096 - 37 - 1 = 4058, and 4058 + 1 + 37
        // is 4096 again.
        const std::size_t room = MaxReplyTextLength - CutMark.size() - 1; // 1: the line break
        if (text.size() + indent.size() + line.size() > room) {
            // The text so far may already exceed room by its last line break; unsigned subtraction
            // would then wrap to a huge count.
            std::size_t kept =
                text.size() + indent.size() < room ? room - text.size() - indent.size() : 0;
            // Back to the start of a character: a UTF-8 continuation byte is 10xxxxxx.
            while (kept > 0 && (static_cast<unsigned char>(line[kept]) & 0xC0) == 0x80)
                --kept;
            if (kept > 0)
                text.append(indent).append(line, 0, kept).append("\n");
            text += CutMark;
            break;
        }
        text.append(indent).append(line).append("\n");
    }
    return text;
}

Reply ReadReply(const std::function<std::string()>& nextLine, std::size_t maxLength) {
    std::size_t length = 0;
    auto nextNonEmpty = [&] {
        for (;;) {
            const std::string raw = nextLine();
            // Counted before trimming, so that blank lines use up the limit too and an endless run
            // of them stops.
            length += raw.size() + 1;
            if (length > maxLength)
                throw EIdReplyTooLong();
            std::string line = Trimmed(raw);
            if (!line.empty())
                return line;
        }
    };
    auto textOf = [](const std::string& line) {
        return line.size() > 4 ? line.substr(4) : std::string();
    };
    const std::string first = nextNonEmpty();
    Reply reply;
    reply.code = CodeOf(first);
    reply.lines.push_back(textOf(first));
    if (first.size() > 3 && first[3] == '-') {
        for (;;) {
            const std::string line = nextNonEmpty();
            // Tested before the line is added, so a reply of exactly MaxReplyLines lines still
            // passes.
            if (reply.lines.size() == MaxReplyLines)
                throw EIdReplyTooLong();
            reply.lines.push_back(textOf(line));
            if (EndsReply(line, first))
                break;
        }
    }
    return reply;
}

std::vector<std::string> AnnouncedMechanisms(const Reply& ehloReply) {
    std::vector<std::string> mechanisms;
    // "AUTH LOGIN PLAIN" followed by "AUTH=LOGIN" gives LOGIN and PLAIN, each once.
    std::unordered_set<std::string> seen; // a search of the list for every word would be quadratic
    for (const auto& line : ehloReply.lines) {
        const std::string head = UpperCased(line.substr(0, 5));
        if (head != "AUTH " && head != "AUTH=")
            continue;
        std::string upper = UpperCased(line.substr(5));
        std::replace(upper.begin(), upper.end(), '=', ' ');
        std::size_t start = 0;
        while (start < upper.size()) {
            std::size_t end = upper.find(' ', start);
            if (end == std::string::npos)
                end = upper.size();
            std::string word = upper.substr(start, end - start);
            if (!word.empty() && seen.insert(word).second) {
                // seen holds its own copy of the word, so this one can be moved.
                mechanisms.push_back(std::move(word));
                if (mechanisms.size() == MaxMechanisms)
                    return mechanisms;
            }
            start = end + 1;
        }
    }
    return mechanisms;
}

bool AnnouncesStartTls(const Reply& ehloReply) {
    return std::any_of(ehloReply.lines.begin(), ehloReply.lines.end(), [](const auto& line) {
        const std::string upper = UpperCased(line);
        // The space matters: a longer keyword that merely begins with STARTTLS is no offer.
        return upper == "STARTTLS" || upper.rfind("STARTTLS ", 0) == 0;
    });
}

} // namespace kursofon
