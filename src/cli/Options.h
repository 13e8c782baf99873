#pragma once

#include <QString>
#include <QStringList>

namespace kursofon {

// What the command line asks for. Only the window needs a display; every other mode runs on
// QCoreApplication, so it works on a machine without one.
enum class Mode {
    Window,      // no option of ours: the window, as always
    Help,        // --help: the usage on standard output, exit 0
    Version,     // --version: the name and version on standard output, exit 0
    UsageError,  // an unknown option or a stray argument: one line and the usage on standard error,
                 // exit 2
    Headless,    // --headless: the window's schedule with no window and no box, on the offscreen
                 // platform, logging every cycle; SIGTERM and SIGINT end it with exit 0
    Check,       // --check: reads the settings, fetches the day's files, prints what a cycle
                 // would do now; no window, no mail
    SendTest,    // --send-test: --check, then one message now, printing the SMTP exchange
    SetPassword, // --set-password: reads the SMTP password and keeps it in the secret store
    ForgetPassword, // --forget-password: removes it from there
    Settings,       // --settings: the settings dialog alone, writing data.dat
};

struct Options {
    Mode mode = Mode::Window;
    QString error; // the one-line reason, with Mode::UsageError
    // Qt's own -platform and -display, when given; they decide whether the window needs a display.
    QString platform;
    QString display;
};

// Reads the command line as given to main, before any application object exists. Qt's own
// options (-platform, -style, -geometry, ...) are let through for QApplication to take.
Options ParseOptions(const QStringList& arguments);

// The usage text of --help. Needs an application object (it names the program as started).
QString UsageText();

// "Kursofon 1.0.0"
QString VersionText();

// Prints what --help, --version or a usage error asks for and returns the process's exit code.
int RunInformationMode(const Options& options);

} // namespace kursofon
