#include "window/DesktopIdentity.h"
#include "window/TForm1.h"

#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace kursofon {
namespace {

QImage At(const QIcon& icon, int size) {
    return icon.pixmap(size, size).toImage();
}

// The small sizes are smoothed: a pixel near an edge may blend in a little of its neighbour.
bool Near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 16 && std::abs(a.green() - b.green()) <= 16 &&
           std::abs(a.blue() - b.blue()) <= 16;
}

TEST(DesktopIdentity, NamesTheDesktopEntryAndGivesEveryWindowTheProgramIcon) {
    SetDesktopIdentity();
    EXPECT_EQ(QGuiApplication::desktopFileName(), KURSOFON_DESKTOP_ID);

    const QIcon application = QApplication::windowIcon();
    ASSERT_FALSE(application.isNull());
    EXPECT_EQ(application.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}}));

    TForm1 form;
    QMessageBox box(QMessageBox::Critical, "Kursofon", "File not found.", QMessageBox::Ok);
    for (const QWidget* window : {static_cast<QWidget*>(&form), static_cast<QWidget*>(&box)}) {
        SCOPED_TRACE(window->metaObject()->className());
        ASSERT_FALSE(window->windowIcon().isNull());
        for (const int size : {16, 32, 48, 64}) {
            SCOPED_TRACE(size);
            const QImage image = At(window->windowIcon(), size);
            EXPECT_EQ(image.size(), QSize(size, size));
            EXPECT_EQ(image, At(application, size));
        }
    }
}

// Every size is the same drawing: cyan field, red arrow down on the left, blue arrow up on the
// right, sampled at the same places relative to the size.
TEST(DesktopIdentity, EverySizeShowsTheTwoArrowsOnCyan) {
    const QColor cyan(0, 255, 255), red(255, 0, 0), blue(0, 0, 255);
    const std::vector<std::pair<QPointF, QColor>> samples = {
        {{0.03, 0.03}, cyan}, {{0.5, 0.6}, cyan},   {{0.97, 0.97}, cyan}, {{0.26, 0.17}, red},
        {{0.26, 0.75}, red},  {{0.76, 0.21}, blue}, {{0.76, 0.83}, blue},
    };
    for (const int size : {16, 32, 48, 64}) {
        SCOPED_TRACE(size);
        const QImage image = At(ProgramIcon(), size);
        for (const auto& [place, colour] : samples) {
            const QPoint pixel(static_cast<int>(place.x() * size),
                               static_cast<int>(place.y() * size));
            SCOPED_TRACE(pixel.x() * 1000 + pixel.y());
            EXPECT_PRED2(Near, image.pixelColor(pixel), colour);
        }
    }
}

} // namespace
} // namespace kursofon
