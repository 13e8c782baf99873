/*
 * Carries a signal from its handler to the event loop through a pipe. OnSignal looks up the write
 * end in a table indexed by signal number and writes one byte; the socket notifier then makes
 * Drain empty the pipe and call the action outside the handler. The whole process shares the
 * table, so a second object for the same signal would overwrite the first one's entry.
 */
#include "cli/SignalPipe.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace kursofon {
namespace {

// What the handler of each signal does: read by the handler, so lock-free atomics.
struct Route {
    std::atomic<int> writeEnd{-1};
    std::atomic<SignalPipe::InHandler> inHandler{nullptr};
};
std::array<Route, NSIG> routes;
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<SignalPipe::InHandler>::is_always_lock_free);

void OnSignal(int number) {
    const Route& route = routes[static_cast<std::size_t>(number)];
    if (const SignalPipe::InHandler inHandler = route.inHandler.load())
        inHandler();
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(route.writeEnd.load(), &byte, 1);
    errno = savedErrno;
}

} // namespace

SignalPipe::SignalPipe(std::initializer_list<int> signalNumbers, std::function<void()> action,
                       InHandler inHandler)
    : action_(std::move(action)) {
    if (!pipe_.read)
        qFatal("Cannot create the signal pipe: %s", strerror(errno));
    notifier_ = new QSocketNotifier(pipe_.read.Get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalPipe::Drain);

    struct sigaction handler = {};
    handler.sa_handler = OnSignal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    for (const int number : signalNumbers) {
        Route& route = routes[static_cast<std::size_t>(number)];
        // The route is filled before the handler is installed, so a signal that arrives right away
        // finds its pipe.
        route.writeEnd = pipe_.write.Get();
        route.inHandler = inHandler;
        Saved saved{number, {}};
        sigaction(number, &handler, &saved.action);
        saved_.push_back(saved);
    }
}

SignalPipe::~SignalPipe() {
    for (const Saved& saved : saved_) {
        // The old handler goes back before the write end is cleared, so a later signal no longer
        // looks for this pipe.
        sigaction(saved.number, &saved.action, nullptr);
        routes[static_cast<std::size_t>(saved.number)].writeEnd = -1; // the pipe closes after this
    }
    delete notifier_;
}

void SignalPipe::Drain() {
    char bytes[16];
    // The pipe is non-blocking, so the loop ends once it is empty. Three signals that arrive
    // before the event loop gets here leave three bytes but cause one call of the action.
    while (read(pipe_.read.Get(), bytes, sizeof bytes) > 0) {
    }
    action_();
}

} // namespace kursofon
