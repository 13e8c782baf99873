#pragma once

#include <QTime>

#include <string>

namespace kursofon {

// The sending window as fractions of a day: 09:30:14.4 to 16:59:57.12, both ends excluded. At the
// clock's millisecond resolution a cycle sends from 09:30:14.400 up to 16:59:57.119.
inline constexpr long double SendingWindowOpens = 0.396L;
inline constexpr long double SendingWindowCloses = 0.7083L;

// Whether a cycle sends its report, or the first reason it does not, in the order they are tested.
enum class SendDecision {
    Send,
    BoxUnticked,
    BeforeWindow, // the first clock reading lies at or before the window's opening
    AfterWindow,  // the second clock reading lies at or after its closing
    EmptyReport,
};

// Tests the box, then a first clock reading against the opening of the sending window, then a
// second one against its closing, then the report's length; stops at the first that fails.
SendDecision DecideSending(bool boxTicked, const std::string& report);

// The first and the last time of day, to the millisecond, at which a cycle sends: rendered from
// the window's fractions by the test DecideSending makes, so the two never disagree.
QTime FirstSendingTime();
QTime LastSendingTime();

} // namespace kursofon
