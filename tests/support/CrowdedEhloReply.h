#pragma once

#include <cstddef>
#include <string>

namespace kursofon::test {

// An EHLO reply just under the client's caps (1 MiB, lines of 16384 characters): an ordinary AUTH
// line (PLAIN and LOGIN), then 65 more that each announce some 3,700 short mechanism names, every
// one of them different from all the others. Lines joined by CR LF, without the last one's.
inline std::string CrowdedEhloReply() {
    // Characters that stay apart when upper-cased and are neither a space nor "=".
    static constexpr std::string_view Alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.!#$%&*+/?^~";
    constexpr std::size_t LineRoom = 16000;
    std::string reply = "250-fake.test greets you\r\n250-AUTH PLAIN LOGIN\r\n";
    std::size_t counter = 0;
    for (int line = 0; line < 65; ++line) {
        std::string text = "250-AUTH";
        while (text.size() < LineRoom) {
            std::string word;
            std::size_t value = counter++;
            do {
                word += Alphabet[value % Alphabet.size()];
                value /= Alphabet.size();
            } while (value > 0 || word.size() < 3);
            text += ' ' + word;
        }
        reply += text + "\r\n";
    }
    return reply + "250 8BITMIME";
}

} // namespace kursofon::test
