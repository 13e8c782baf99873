/*
 * Renders a date through a small format language and makes the stamp from the result by dropping
 * its hyphens. RenderShortDate walks the format once, with takes moving the position past each
 * field it recognises.
 */
#include "quotes/DateStamp.h"

#include "base/Clock.h"
#include "quotes/TextUtils.h"

#include <cstdlib>

namespace kursofon {
namespace {

// value with at least `digits` digits, zeros in front
void AppendNumber(std::string& out, int value, std::size_t digits) {
    // Pads but never cuts: 7 at two digits gives 07, while 2024 would stay 2024, hence the % 100
    // for yy.
    std::string text = std::to_string(std::abs(value));
    if (text.size() < digits)
        out.append(digits - text.size(), '0');
    out += text;
}

} // namespace

std::string RenderShortDate(std::string_view format, const QDate& date) {
    std::string out;
    std::size_t position = 0;
    const auto takes = [&](std::string_view letters) {
        if (!format.substr(position).starts_with(letters))
            return false;
        position += letters.size();
        return true;
    };
    while (position < format.size()) {
        // Longer fields must be tried first, or yyyy would be read as yy twice. A stray yyy in
        // 2024 gives 24y: the third letter fits no field and is copied.
        if (takes("yyyy"))
            AppendNumber(out, date.year(), 4);
        else if (takes("yy"))
            AppendNumber(out, date.year() % 100, 2);
        else if (takes("MM"))
            AppendNumber(out, date.month(), 2);
        else if (takes("M"))
            AppendNumber(out, date.month(), 1);
        else if (takes("dd"))
            AppendNumber(out, date.day(), 2);
        else if (takes("d"))
            AppendNumber(out, date.day(), 1);
        else
            out += format[position++];
    }
    return out;
}

std::string DateStamp() {
    return SubstituteAll("-", "", RenderShortDate(ShortDateFormat, Clock::Now().date()));
}

} // namespace kursofon
