#include "window/TLabel.h"

#include <QMouseEvent>

namespace kursofon {

TLabel::TLabel(QWidget* parent, int left, int top, std::string caption)
    : QLabel(parent), designPlace_(left, top) {
    // Captions come from the settings file: never interpret them as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    move(left, top);
    SetCaption(std::move(caption));
}

void TLabel::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    setText(QString::fromLocal8Bit(caption_.data(), static_cast<qsizetype>(caption_.size())));
    resize(sizeHint());
}

void TLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        resize(sizeHint());
}

void TLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

// The second press of a double-click arrives as this event, which QWidget would hand on as another
// press, so that its release clicked a second time. The first press and release have clicked.
void TLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    pressed_ = false;
    event->accept();
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click)
        emit Clicked();
}

} // namespace kursofon
