/*
 * Sets up a widget whose title shows only without a parent.
 */
#include "startup/TForm1.h"

namespace kursofon {

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setWindowTitle("Kursofon");
}

} // namespace kursofon
