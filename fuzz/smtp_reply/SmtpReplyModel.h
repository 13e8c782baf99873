#pragma once

// How a reply is read off the wire, by the rules: lines up to LF (a CR before it dropped, no more
// than 16384 characters), trimmed, empty ones skipped; a first line with "-" fourth runs on to a
// line that begins with its three characters and a space, or to one shorter than four. Then the
// code, the text, and what an EHLO reply announces.

#include <string>
#include <string_view>
#include <vector>

namespace model {

inline constexpr std::size_t MaxLineLength = 16384;
inline constexpr std::size_t MaxMechanisms = 100; // the first this many distinct words are kept
inline const std::string TooLong = "Max line length exceeded.";
inline const std::string Closed = "Connection Closed Gracefully.";

struct ReplyOutcome {
    std::string error;          // empty when a whole reply was read
    std::string alsoAcceptable; // another error that fits the rules as well, or empty
    std::size_t linesTaken = 0; // lines read off the wire, empty ones included
    int code = 0;
    std::vector<std::string> text;
    std::vector<std::string> mechanisms;
    bool startTls = false;
};

inline char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string Upper(std::string_view text) {
    std::string upper;
    for (char c : text)
        upper += Upper(c);
    return upper;
}

inline bool SpaceOrControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
}

inline std::string Trim(std::string_view line) {
    while (!line.empty() && SpaceOrControl(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && SpaceOrControl(line.back()))
        line.remove_suffix(1);
    return std::string(line);
}

class Wire {
public:
    explicit Wire(std::string_view bytes) : rest_(bytes) {}

    // The next line; false with error (and maybe another acceptable one) set when none comes.
    bool Next(std::string& line, ReplyOutcome& outcome) {
        const std::size_t lf = rest_.find('\n');
        if (lf == std::string_view::npos) {
            // the peer closed in the middle of a line: too long already if it cannot end in
            // time even with a CR last, perhaps too long if only a CR could save it
            const bool over = rest_.size() > MaxLineLength + 1;
            const bool maybeOver = rest_.size() == MaxLineLength + 1 && rest_.back() != '\r';
            outcome.error = over ? TooLong : Closed;
            outcome.alsoAcceptable = maybeOver ? TooLong : "";
            return false;
        }
        std::string_view content = rest_.substr(0, lf);
        if (content.ends_with('\r'))
            content.remove_suffix(1);
        rest_.remove_prefix(lf + 1);
        if (content.size() > MaxLineLength) {
            outcome.error = TooLong;
            return false;
        }
        line = std::string(content);
        ++outcome.linesTaken;
        return true;
    }

private:
    std::string_view rest_;
};

inline bool NextNonEmpty(Wire& wire, std::string& line, ReplyOutcome& outcome) {
    do
        if (!wire.Next(line, outcome))
            return false;
    while ((line = Trim(line)).empty());
    return true;
}

inline std::vector<std::string> Mechanisms(const std::vector<std::string>& text) {
    std::vector<std::string> words;
    for (const std::string& line : text) {
        const std::string upper = Upper(line);
        if (!upper.starts_with("AUTH ") && !upper.starts_with("AUTH="))
            continue;
        std::string word;
        for (std::size_t i = 5; i <= upper.size(); ++i) {
            if (i < upper.size() && upper[i] != ' ' && upper[i] != '=') {
                word += upper[i];
                continue;
            }
            bool known = word.empty();
            for (const std::string& seen : words)
                known = known || seen == word;
            if (!known) {
                words.push_back(word);
                if (words.size() == MaxMechanisms)
                    return words;
            }
            word.clear();
        }
    }
    return words;
}

inline bool StartTls(const std::vector<std::string>& text) {
    for (const std::string& line : text) {
        const std::string upper = Upper(line);
        if (upper.substr(0, upper.find(' ')) == "STARTTLS")
            return true;
    }
    return false;
}

inline ReplyOutcome ReadReply(std::string_view bytes) {
    ReplyOutcome outcome;
    Wire wire(bytes);
    std::vector<std::string> lines(1);
    if (!NextNonEmpty(wire, lines[0], outcome))
        return outcome;
    const std::string first = lines[0];
    if (first.size() > 3 && first[3] == '-') {
        for (;;) {
            std::string line;
            if (!NextNonEmpty(wire, line, outcome))
                return outcome;
            lines.push_back(line);
            if (line.size() < 4 ||
                (line[3] == ' ' && Upper(line.substr(0, 3)) == Upper(first.substr(0, 3))))
                break;
        }
    }
    const std::string codeText = first.substr(0, 3);
    bool number = true;
    for (char c : codeText)
        number = number && c >= '0' && c <= '9';
    outcome.code = number ? std::stoi(codeText) : 0;
    for (const std::string& line : lines)
        outcome.text.push_back(line.size() > 4 ? line.substr(4) : "");
    outcome.mechanisms = Mechanisms(outcome.text);
    outcome.startTls = StartTls(outcome.text);
    return outcome;
}

} // namespace model
