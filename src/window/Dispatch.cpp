#include "window/Dispatch.h"

#include "base/ErrorBoxText.h"
#include "base/Errors.h"

#include <QMessageBox>
#include <QTimer>

#include <exception>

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

void Dispatch(const std::function<void()>& handler) noexcept {
    std::string message;
    try {
        handler();
        return;
    } catch (const Exception& error) {
        message = error.Message();
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = "Unknown error";
    }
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
