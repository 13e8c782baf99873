#include "window/Dispatch.h"
#include "window/TForm1.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The title names the program to the desktop. It is not made the display name, which Qt
    // would append to the window's caption ("Last SMS at ..." must stand alone).
    QApplication::setApplicationName(QStringLiteral("Kursofon"));

    // The window and all its components, Timer1 already counting; then the settings, whose error
    // box comes before the window is first shown; start-up goes on with whatever they had set.
    kursofon::TForm1 Form1;
    kursofon::Dispatch([&Form1] { Form1.FormCreate(); });
    Form1.show();
    return app.exec();
}
