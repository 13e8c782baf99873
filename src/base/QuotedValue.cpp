#include "base/QuotedValue.h"

namespace kursofon {
namespace {

bool IsUtf8Continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

bool IsUtf8Lead(char byte) {
    return static_cast<unsigned char>(byte) >= 0xC0;
}

// Where to cut value, at most limit bytes in: before a UTF-8 character that the limit falls
// inside. The bytes of a text in an 8-bit code page may look like such a character too; cutting
// it a few bytes early does no harm.
std::size_t CutPoint(std::string_view value, std::size_t limit) {
    std::size_t cut = limit;
    while (cut > 0 && limit - cut < 3 && IsUtf8Continuation(value[cut]))
        --cut;
    return cut < limit && IsUtf8Lead(value[cut]) ? cut : limit;
}

} // namespace

std::string QuotedValue(std::string_view value) {
    if (value.size() <= QuotedValueLimit)
        return std::string(value);
    std::string quoted(value.substr(0, CutPoint(value, QuotedValueLimit)));
    quoted += QuotedValueCutMark;
    return quoted;
}

} // namespace kursofon
