#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kursofon {

struct TIdEmailAddressItem {
    std::string Address;
};

// The outgoing message: author, sender, recipients, subject and body lines. It has no date of its
// own; the client writes the time of sending.
class TIdMessage {
public:
    TIdEmailAddressItem From;
    TIdEmailAddressItem Sender;
    std::vector<TIdEmailAddressItem> Recipients;
    std::string Subject;
    std::vector<std::string> Body; // lines, without line ends

    // Sets Body from a text, splitting it at each CR LF, lone CR or lone LF. A final break starts
    // no further line.
    void SetBodyText(std::string_view text);

    // Empties addresses, recipients, subject and body.
    void Clear();
};

} // namespace kursofon
