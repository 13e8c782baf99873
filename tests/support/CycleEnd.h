#pragma once

#include "window/TForm1.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace kursofon::test {

// Runs the event loop until the window's poll cycles have ended and their records have been
// applied (a held cycle included), or a minute has passed.
inline void WaitForCycleEnd(const TForm1& form) {
    const QDeadlineTimer deadline(60'000);
    while (form.CycleRunning() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

} // namespace kursofon::test
