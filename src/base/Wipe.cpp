#include "base/Wipe.h"

#include <cstring>

namespace kursofon {

void Wipe(std::string& text) noexcept {
    // The whole allocation: a string that was longer before may keep old bytes past its size.
    explicit_bzero(text.data(), text.capacity());
    text.clear();
}

} // namespace kursofon
