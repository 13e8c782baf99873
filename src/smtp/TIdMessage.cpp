/*
 * Fills a message's body from one text, replacing the old lines, and resets the message by
 * assigning a fresh one.
 */
#include "smtp/TIdMessage.h"

#include "base/TextLines.h"

namespace kursofon {

void TIdMessage::SetBodyText(std::string_view text) {
    Body.clear();
    for (const std::string_view line : TextLines(text, LineEnds::Any))
        Body.emplace_back(line);
}

void TIdMessage::Clear() {
    *this = TIdMessage();
}

} // namespace kursofon
