#include "cli/QuitOnSignals.h"

#include "base/StopRequest.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kursofon {
namespace {

// The pipe's ends; one set of handlers per process.
int signalPipe[2] = {-1, -1};

void WriteSignalByte(int) {
    RequestStop(); // a poll cycle blocked in the network ends at once
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

QuitOnSignals::QuitOnSignals(std::initializer_list<int> signalNumbers) {
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        qFatal("Cannot create the signal pipe: %s", strerror(errno));
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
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
    close(signalPipe[0]);
    close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void QuitOnSignals::Quit() {
    char bytes[16];
    while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    QCoreApplication::quit();
}

} // namespace kursofon
