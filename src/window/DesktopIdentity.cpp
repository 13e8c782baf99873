/*
 * Gathers built-in square pixel images into one icon and sets it application-wide, together with
 * the desktop file name.
 */
#include "window/DesktopIdentity.h"

#include <QApplication>
#include <QResource>

namespace kursofon {

QIcon ProgramIcon() {
    // Raw pixels, built in uncompressed: wrapped where they lie, nothing to decode.
    QIcon icon;
    for (const int size : {16, 32, 48, 64}) {
        const QResource pixels(QStringLiteral(":/icons/%1.argb").arg(size));
        const QByteArray bytes = pixels.uncompressedData();
        // A missing or wrongly sized resource costs the icon only that size: 16 needs 16 * 16 * 4
        // = 1024 bytes, which QImage reads unchecked.
        if (bytes.size() != qsizetype(size) * size * 4)
            continue;
        icon.addPixmap(QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(bytes.constData()),
                                                 size, size, QImage::Format_ARGB32_Premultiplied)));
    }
    return icon;
}

void SetDesktopIdentity() {
    QGuiApplication::setDesktopFileName(QStringLiteral(KURSOFON_DESKTOP_ID));
    QApplication::setWindowIcon(ProgramIcon());
}

} // namespace kursofon
