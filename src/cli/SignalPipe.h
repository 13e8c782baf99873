#pragma once

#include "base/FileDescriptor.h"

#include <QObject>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <initializer_list>
#include <vector>

class QSocketNotifier;

namespace kursofon {

// Turns signals into calls on the event loop. The handler does only what a signal handler may:
// it calls inHandler, when given (which must be async-signal-safe, as RequestStop is), and writes
// a byte to a pipe; the event loop reads it and calls action. The previous handlers are put back
// when this object goes. One object per signal at a time.
class SignalPipe : public QObject {
    Q_OBJECT
public:
    using InHandler = void (*)() noexcept;

    SignalPipe(std::initializer_list<int> signalNumbers, std::function<void()> action,
               InHandler inHandler = nullptr);
    ~SignalPipe() override;
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

private:
    void Drain();

    struct Saved {
        int number;
        struct sigaction action;
    };
    std::vector<Saved> saved_;
    std::function<void()> action_;
    Pipe pipe_ = OpenPipe(O_CLOEXEC | O_NONBLOCK);
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kursofon
