#include "cli/Options.h"
#include "window/StartUp.h"
#include "window/TForm1.h"

#include <QApplication>

namespace {

QStringList Arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char** argv) {
    // The title names the program to the desktop. It is not made the display name, which Qt
    // would append to the window's caption ("Last SMS at ..." must stand alone).
    QCoreApplication::setApplicationName(QStringLiteral("Kursofon"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KURSOFON_VERSION));

    // Read before any application object, so that what needs no window needs no display either.
    const kursofon::Options options = kursofon::ParseOptions(Arguments(argc, argv));
    if (options.mode != kursofon::Mode::Window) {
        QCoreApplication app(argc, argv);
        return kursofon::RunInformationMode(options);
    }

    QApplication app(argc, argv);
    // The window and all its components, Timer1 already counting; then the settings, whose error
    // box comes before the window is first shown; start-up goes on with whatever they had set.
    kursofon::TForm1 Form1;
    kursofon::ReadSettingsAtStartUp(Form1);
    Form1.show();
    return app.exec();
}
