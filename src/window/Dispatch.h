#pragma once

#include "base/CaughtError.h"

#include <functional>
#include <string>

class QTimer;

namespace kursofon {

// Runs one event handler. Every error that leaves it is caught here and shown in the error box;
// nothing reaches Qt. ECutShort, which ends a handler when the program is asked to stop, gets no
// box: the application quits instead. Returns when the handler has ended and its box, if any,
// has been closed.
void Dispatch(const std::function<void()>& handler) noexcept;

// Reports an error that ended a handler, as Dispatch does with one that leaves it: the program's
// stop quits the application; anything else goes to the error box. For a handler that catches
// its own error, such as the poll cycle's.
void ReportError(const CaughtError& error) noexcept;

// Whether Dispatch shows an error in the box (the default). Without a screen to show it on, the
// errors are left to the log lines that the start-up and every cycle write anyway.
void SetErrorBoxesShown(bool shown);

// Shows message (with the "." rule, without NUL characters) in the application-modal error box
// titled "Kursofon", with the critical icon and one OK button. The event loop runs inside the box
// until it is closed.
void ShowErrorBox(const std::string& message);

// Runs handler through Dispatch on every timeout of timer, as a queued event. Qt does not deliver a
// timer's event again while that event is still being handled, so a handler run directly from the
// timeout would stop the ticks for as long as its error box stays open; queued, the timer's event
// has returned and the next ticks run inside the box. Overdue ticks still merge into one.
void RunOnTimeout(QTimer& timer, std::function<void()> handler);

} // namespace kursofon
