#pragma once

#include <string>

namespace kursofon {

// Overwrites the bytes of text with zeros, in a way the compiler may not leave out, and empties
// it: for every buffer that held the SMTP password or its Base64, once it is no longer needed.
void Wipe(std::string& text) noexcept;

// Wipes a string when the scope that holds it ends, however it ends.
class WipedOnExit {
public:
    explicit WipedOnExit(std::string& text) noexcept : text_(text) {}
    ~WipedOnExit() { Wipe(text_); }
    WipedOnExit(const WipedOnExit&) = delete;
    WipedOnExit& operator=(const WipedOnExit&) = delete;

private:
    std::string& text_;
};

} // namespace kursofon
