// EscapeControls on any bytes: what it gives is well-formed UTF-8 without a control that could act
// on a terminal, it reads back as the very text it came from, and it leaves well-formed text
// without controls or backslashes as it is. The first byte chooses whether line breaks are kept.

#include "base/EscapedText.h"

#include "EscapedTextModel.h"
#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// The first code point of shown that is ill-formed or a control, as text; nothing when none is.
std::string FirstFault(std::string_view shown, bool lineBreaksKept) {
    for (std::size_t at = 0; at < shown.size();) {
        const auto decoded = model::DecodeUtf8(shown.substr(at));
        if (!decoded)
            return "ill-formed at byte " + std::to_string(at);
        if (model::IsControl(decoded->codePoint, lineBreaksKept))
            return "control U+" + std::to_string(decoded->codePoint) + " at byte " +
                   std::to_string(at);
        at += decoded->length;
    }
    return "";
}

// Whether text is all well-formed characters, none a control and none a backslash.
bool PassesUnchanged(std::string_view text, bool lineBreaksKept) {
    return FirstFault(text, lineBreaksKept).empty() && text.find('\\') == std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool kept = (data[0] & 1) == 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string shown = kursofon::EscapeControls(text, kept ? kursofon::LineBreaks::Kept
                                                                  : kursofon::LineBreaks::Escaped);

    fuzzcheck::ExpectSame("no fault in what is shown", FirstFault(shown, kept), std::string());
    fuzzcheck::ExpectSame("read back", model::Unescape(shown), std::optional<std::string>(text));
    if (PassesUnchanged(text, kept))
        fuzzcheck::ExpectSame("unchanged", shown, std::string(text));
    return 0;
}
