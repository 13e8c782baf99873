#include "window/Dispatch.h"

#include "base/CaughtError.h"
#include "base/ErrorBoxText.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>

namespace kursofon {

void ShowErrorBox(const std::string& message) {
    std::string text = ErrorBoxText(message);
    // The server's text as it came, but no NUL: Qt would end the text there.
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Kursofon"),
                    QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

namespace {
bool errorBoxesShown = true;
} // namespace

void SetErrorBoxesShown(bool shown) {
    errorBoxesShown = shown;
}

void ReportError(const CaughtError& error) noexcept {
    if (error.cutShort) {
        // The handler was cut short because the program is stopping (SIGTERM, SIGINT): no box,
        // and the event loop ends before another tick can start a cycle.
        QCoreApplication::quit();
        return;
    }
    if (!errorBoxesShown)
        return;
    try {
        ShowErrorBox(error.message);
    } catch (...) {
        // Not even the box could be shown (out of memory): the program goes on regardless.
    }
}

void Dispatch(const std::function<void()>& handler) noexcept {
    try {
        handler();
    } catch (...) {
        ReportError(CurrentError());
    }
}

void RunOnTimeout(QTimer& timer, std::function<void()> handler) {
    QObject::connect(
        &timer, &QTimer::timeout, &timer, [handler = std::move(handler)] { Dispatch(handler); },
        Qt::QueuedConnection);
}

} // namespace kursofon
