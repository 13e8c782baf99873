#include "window/Dispatch.h"

#include "base/CaughtError.h"
#include "base/ErrorBoxText.h"

#include <QMessageBox>
#include <QTimer>

namespace kursofon {

void ShowErrorBox(const std::string& message) {
    const std::string text = ErrorBoxText(message);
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

void Dispatch(const std::function<void()>& handler) noexcept {
    std::string message;
    try {
        handler();
        return;
    } catch (...) {
        message = CaughtErrorMessage();
    }
    if (!errorBoxesShown)
        return;
    try {
        ShowErrorBox(message);
    } catch (...) {
        // Not even the box could be shown (out of memory): the program goes on regardless.
    }
}

void RunOnTimeout(QTimer& timer, std::function<void()> handler) {
    QObject::connect(
        &timer, &QTimer::timeout, &timer, [handler = std::move(handler)] { Dispatch(handler); },
        Qt::QueuedConnection);
}

} // namespace kursofon
