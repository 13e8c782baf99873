#pragma once

#include <string>

namespace kursofon {

// The text the error box shows for an error's message: "." is appended when the message is not
// empty and its last byte sorts after "." (letters, digits, ":" and the like); a message ending
// in ".", ")", "!", a space or a line break is shown unchanged.
std::string ErrorBoxText(std::string message);

} // namespace kursofon
