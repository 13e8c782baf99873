#include "cli/QuitOnSignals.h"

#include "base/StopRequest.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kursofon {
namespace {

// The write end of the pipe, for the handler; one set of handlers per process.
int signalWriteEnd = -1;

void WriteSignalByte(int) {
    RequestStop(); // a poll cycle blocked in the network ends at once
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalWriteEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

QuitOnSignals::QuitOnSignals(std::initializer_list<int> signalNumbers) {
    if (!pipe_.read)
        qFatal("Cannot create the signal pipe: %s", strerror(errno));
    signalWriteEnd = pipe_.write.Get();
    notifier_ = new QSocketNotifier(pipe_.read.Get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitOnSignals::Quit);

    struct sigaction action = {};
    action.sa_handler = WriteSignalByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : signalNumbers) {
        Saved saved{number, {}};
        sigaction(number, &action, &saved.action);
        saved_.push_back(saved);
    }
}

QuitOnSignals::~QuitOnSignals() {
    for (const Saved& saved : saved_)
        sigaction(saved.number, &saved.action, nullptr);
    delete notifier_;
    signalWriteEnd = -1; // the pipe's ends close after this
}

void QuitOnSignals::Quit() {
    char bytes[16];
    while (read(pipe_.read.Get(), bytes, sizeof bytes) > 0) {
    }
    QCoreApplication::quit();
}

} // namespace kursofon
