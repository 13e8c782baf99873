#include "window/DesktopIdentity.h"

#include <QApplication>

namespace kursofon {

QIcon ProgramIcon() {
    // Sizes given, so nothing is read until a size is asked for.
    QIcon icon;
    for (const int size : {16, 32, 48, 64})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    return icon;
}

void SetDesktopIdentity() {
    QGuiApplication::setDesktopFileName(QStringLiteral(KURSOFON_DESKTOP_ID));
    QApplication::setWindowIcon(ProgramIcon());
}

} // namespace kursofon
