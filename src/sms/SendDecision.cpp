#include "sms/SendDecision.h"

#include "base/Clock.h"

namespace kursofon {
namespace {

constexpr int MillisecondsPerDay = 86400000;

double TimeOfDay(const QTime& time) {
    return time.msecsSinceStartOfDay() / static_cast<double>(MillisecondsPerDay);
}

bool AfterOpening(const QTime& time) {
    return TimeOfDay(time) > SendingWindowOpens;
}

bool BeforeClosing(const QTime& time) {
    return TimeOfDay(time) < SendingWindowCloses;
}

// The millisecond of the day nearest to fraction, moved by step until keep no longer holds for it
// or for its neighbour: the edge that keep draws, whatever the rounding of the fraction.
template <typename Keep> QTime EdgeNear(long double fraction, int step, Keep keep) {
    int at = static_cast<int>(fraction * MillisecondsPerDay);
    while (!keep(QTime::fromMSecsSinceStartOfDay(at)))
        at -= step;
    while (keep(QTime::fromMSecsSinceStartOfDay(at + step)))
        at += step;
    return QTime::fromMSecsSinceStartOfDay(at);
}

} // namespace

SendDecision DecideSending(bool boxTicked, const std::string& report) {
    if (!boxTicked)
        return SendDecision::BoxUnticked;
    if (!AfterOpening(Clock::Now().time()))
        return SendDecision::BeforeWindow;
    if (!BeforeClosing(Clock::Now().time()))
        return SendDecision::AfterWindow;
    if (report.empty())
        return SendDecision::EmptyReport;
    return SendDecision::Send;
}

QTime FirstSendingTime() {
    return EdgeNear(SendingWindowOpens, -1, AfterOpening);
}

QTime LastSendingTime() {
    return EdgeNear(SendingWindowCloses, 1, BeforeClosing);
}

} // namespace kursofon
