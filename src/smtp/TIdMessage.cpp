#include "smtp/TIdMessage.h"

namespace kursofon {

void TIdMessage::SetBodyText(std::string_view text) {
    Body.clear();
    while (!text.empty()) {
        const auto end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            Body.emplace_back(text);
            break;
        }
        Body.emplace_back(text.substr(0, end));
        const bool pair = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (pair ? 2 : 1));
    }
}

void TIdMessage::Clear() {
    *this = TIdMessage();
}

} // namespace kursofon
