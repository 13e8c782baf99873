#pragma once

#include <QDateTime>

#include <functional>

namespace kursofon::Clock {

// The local date and time now. Everything that reads the time of day (the sending window, the
// date stamp, the "Date" header, the caption) reads it here, so that one seam controls them all.
QDateTime Now();

// Replaces the source of Now(), for tests; an empty function restores the system clock.
void Replace(std::function<QDateTime()> source);

} // namespace kursofon::Clock
