#include "window/TLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace kursofon {

TLabel::TLabel(QWidget* parent, int left, int top, std::string caption, Kind kind)
    : QLabel(parent), designPlace_(left, top), link_(kind == Kind::Link) {
    // Captions come from the settings file: never interpret them as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    if (link_) {
        QFont underlined = font();
        underlined.setUnderline(true);
        setFont(underlined);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    move(left, top);
    SetCaption(std::move(caption));
}

void TLabel::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    setText(QString::fromLocal8Bit(caption_.data(), static_cast<qsizetype>(caption_.size())));
    resize(sizeHint());
    emit CaptionChanged();
}

void TLabel::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (link_ && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter ||
                  key == Qt::Key_Select)) {
        event->accept();
        // Holding the key down clicks once.
        if (!event->isAutoRepeat())
            emit Clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

// The label fills its rectangle with text; the style's focus frame goes around it.
void TLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(backgroundRole());
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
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
