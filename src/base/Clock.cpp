/*
 * Now() asks the one shared source that Replace() sets, and falls back to Qt's clock while it is
 * empty.
 */
#include "base/Clock.h"

namespace kursofon::Clock {
namespace {
std::function<QDateTime()>& Source() {
    // Built on first use, so static initialization order does not matter.
    static std::function<QDateTime()> source;
    return source;
}
} // namespace

QDateTime Now() {
    const auto& source = Source();
    return source ? source() : QDateTime::currentDateTime();
}

void Replace(std::function<QDateTime()> source) {
    Source() = std::move(source);
}

} // namespace kursofon::Clock
