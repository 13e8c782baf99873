#pragma once

#include "base/SecretText.h"

#include <chrono>
#include <string>

namespace kursofon {

// The most bytes of a password read from the user.
inline constexpr std::size_t PasswordInputLimit = 4096;

// How long the user gets to type the password or a pipe to deliver it.
inline constexpr std::chrono::milliseconds PasswordInputWait{300000};

// One line of standard input, without its line end (LF or CR LF): when standard input is a
// terminal, after writing prompt to standard error, read with the terminal's echo off (put back
// however the read ends, Ctrl-C and hang-ups included). Throws Exception when nothing comes within
// wait, the line is longer than PasswordInputLimit, or reading or turning off the echo fails.
SecretText ReadPasswordLine(const std::string& prompt,
                            std::chrono::milliseconds wait = PasswordInputWait);

} // namespace kursofon
