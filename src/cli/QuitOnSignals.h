#pragma once

#include "base/FileDescriptor.h"

#include <QObject>

#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <vector>

class QSocketNotifier;

namespace kursofon {

// Ends the application's event loop (QCoreApplication::quit, so exec returns 0) when one of the
// given signals arrives. The handler makes the stop request, which cuts a running poll cycle
// short within a tenth of a second (RequestStop), and writes a byte to a pipe; the loop reads it
// and quits. The previous handlers are put back when this object goes.
class QuitOnSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignals(std::initializer_list<int> signalNumbers);
    ~QuitOnSignals() override;
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

private:
    void Quit();

    struct Saved {
        int number;
        struct sigaction action;
    };
    std::vector<Saved> saved_;
    Pipe pipe_ = OpenPipe(O_CLOEXEC | O_NONBLOCK);
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kursofon
