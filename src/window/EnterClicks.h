#pragma once

#include <QObject>

namespace kursofon {

// Watches buttons (installed as their event filter): Enter or Return clicks the watched button,
// as Space does. Outside a dialog Qt's buttons leave Enter alone.
class EnterClicks : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace kursofon
