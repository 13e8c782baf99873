#pragma once

#include <QObject>

namespace kursofon {

// The telephone number as one thing for assistive technology: the group of its three labels,
// labelled by its caption. It has no place or look of its own on the window.
class TelephoneNumberGroup : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

// Lets the accessibility bus (AT-SPI) read the window as it looks: its children in reading order,
// top to bottom and left to right, the telephone number as one group of its pieces, each value
// labelled by its caption and each caption a label for its value, the link a link that can be
// acted on. Installed once, before the first window is made; later calls do nothing.
void InstallAccessibleWindow();

} // namespace kursofon
