#pragma once

#include <cstddef>
#include <string>

namespace kursofon {

// Moves text into a buffer of capacity bytes. The old buffer's pages go back to the system as
// soon as they are copied, so even a large text never stands in memory twice, as it would while
// std::string regrows; a large new buffer asks for huge pages, so that filling it faults less.
void MoveToLargerBuffer(std::string& text, std::size_t capacity);

// Gives the pages of the room reserved past the text's end back to the system, without moving
// (and so copying) the text: the room stays reserved, but takes no memory until it is written.
void ReleaseRoomPastTheEnd(std::string& text);

} // namespace kursofon
