/*
 * Turns Enter and Return presses on a watched button into clicks and hands other events to
 * QObject's filter.
 */
#include "window/EnterClicks.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace kursofon {

bool EnterClicks::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Holding the key down clicks once.
            if (!key->isAutoRepeat())
                button->click();
            // Repeats are consumed too, so a held key reaches neither the button nor its parents.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kursofon
