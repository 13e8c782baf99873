#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <vector>

namespace kursofon::test {

// What an error box showed.
struct ShownBox {
    std::string title;
    std::string text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    Qt::WindowModality modality;
    Qt::TextFormat format;
};

// Watches the event loop (it runs inside every modal box) and presses OK on the topmost error box
// once allowed to, recording what each showed, topmost first.
class ErrorBoxRecorder {
public:
    ErrorBoxRecorder() {
        poll_.setInterval(1);
        QObject::connect(&poll_, &QTimer::timeout, [this] { CloseTopBox(); });
        poll_.start();
    }

    // Boxes stay open until this is called (all of them close at once then, topmost first).
    void HoldBoxes(bool hold) { hold_ = hold; }
    const std::vector<ShownBox>& Boxes() const { return boxes_; }

private:
    void CloseTopBox() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || hold_)
            return;
        boxes_.push_back({box->windowTitle().toStdString(), box->text().toStdString(), box->icon(),
                          box->standardButtons(), box->windowModality(), box->textFormat()});
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }

    QTimer poll_;
    bool hold_ = false;
    std::vector<ShownBox> boxes_;
};

} // namespace kursofon::test
