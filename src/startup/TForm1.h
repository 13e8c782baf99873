#pragma once

#include <QWidget>

namespace kursofon {

// The main window. Its handlers are the program's only entry points.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
};

} // namespace kursofon
