#include "Version.h"
#include "base/StopRequest.h"
#include "cli/CheckSetup.h"
#include "cli/DisplayCheck.h"
#include "cli/Options.h"
#include "cli/PasswordCommands.h"
#include "cli/SignalPipe.h"
#include "secret/CoreDumps.h"
#include "window/DesktopIdentity.h"
#include "window/Dispatch.h"
#include "window/SettingsDialog.h"
#include "window/StartUp.h"
#include "window/TForm1.h"

#include <QApplication>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <langinfo.h>

namespace {

// Qt handles text as UTF-8 and takes the locale from the environment. Under a locale of another
// character set (C or POSIX: a bare service, a container, cron) Qt 6.8 switches the characters to
// UTF-8 itself and says so on standard error, ahead of the command line's own output. The program
// makes that choice first, in the environment Qt reads: characters from C.UTF-8, every other
// category under the name it had (the caption's time goes by LC_TIME's).
void ChooseUtf8Characters() {
    const std::string initial = std::setlocale(LC_CTYPE, nullptr);
    const bool utf8 =
        std::setlocale(LC_CTYPE, "") && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_CTYPE, initial.c_str());
    if (utf8)
        return;
    if (const char* all = std::getenv("LC_ALL"); all && *all) {
        const std::string name = all;
        for (const char* category :
             {"LC_COLLATE", "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_PAPER",
              "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
            setenv(category, name.c_str(), 1);
        unsetenv("LC_ALL");
    }
    setenv("LC_CTYPE", "C.UTF-8", 1);
}

QStringList Arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The window's schedule without a screen: the window exists on the offscreen platform but is never
// shown, errors go to the log lines instead of boxes, and SIGTERM or SIGINT ends the loop: the stop
// request cuts a running cycle short at once. SIGHUP (the user unit's reload) reads the settings
// file again. The window is destroyed before the handlers go, waiting for its cycle and dropping a
// connection a failed send left open.
int RunHeadless(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kursofon::SignalPipe quitOnSignals({SIGTERM, SIGINT}, &QCoreApplication::quit,
                                       &kursofon::RequestStop);
    kursofon::SetErrorBoxesShown(false);
    kursofon::TForm1 Form1;
    // Before the settings are first read: a reload asked for from then on is not lost.
    kursofon::SignalPipe reloadOnHangUp({SIGHUP}, [&Form1] { kursofon::ReadSettingsAgain(Form1); });
    kursofon::ReadSettingsAtStartUp(Form1);
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    ChooseUtf8Characters();
    // A write to a connection the peer has closed is an error to handle where it happens, never
    // the end of the process, whichever thread or library makes it (a look-up's DNS over TCP).
    std::signal(SIGPIPE, SIG_IGN);
    kursofon::KeepMemoryOutOfCoreDumps();

    // The title names the program to the desktop. It is not made the display name, which Qt
    // would append to the window's caption ("Last SMS at ..." must stand alone).
    QCoreApplication::setApplicationName(QStringLiteral("Kursofon"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KURSOFON_VERSION));

    // Read before any application object, so that what needs no window needs no display either.
    const kursofon::Options options = kursofon::ParseOptions(Arguments(argc, argv));
    switch (options.mode) {
    case kursofon::Mode::Window:
    case kursofon::Mode::Settings:
        // Qt would abort without a display; say what works without one instead.
        if (!kursofon::DisplayAvailable(options))
            return kursofon::ReportNoDisplay();
        break;
    case kursofon::Mode::Headless:
        return RunHeadless(argc, argv);
    case kursofon::Mode::Check: {
        QCoreApplication app(argc, argv);
        return kursofon::RunCheck();
    }
    case kursofon::Mode::SendTest: {
        QCoreApplication app(argc, argv);
        return kursofon::RunSendTest();
    }
    case kursofon::Mode::SetPassword:
        return kursofon::RunSetPassword();
    case kursofon::Mode::ForgetPassword:
        return kursofon::RunForgetPassword();
    case kursofon::Mode::Help:
    case kursofon::Mode::Version:
    case kursofon::Mode::UsageError: {
        QCoreApplication app(argc, argv);
        return kursofon::RunInformationMode(options);
    }
    }

    // Qt would abort when the display named cannot be opened either; say so in one line instead.
    kursofon::DisplayOpening opening(options);
    QApplication app(argc, argv);
    opening.Opened();
    // Before any window, so that the settings' error box carries the icon too.
    kursofon::SetDesktopIdentity();
    if (options.mode == kursofon::Mode::Settings) {
        kursofon::SetDesktopIdentity();
        kursofon::SettingsDialog dialog;
        dialog.exec();
        return 0;
    }
    // The window and all its components, Timer1 already counting; then the settings, whose error
    // box comes before the window is first shown; start-up goes on with whatever they had set.
    kursofon::TForm1 Form1;
    kursofon::ReadSettingsAtStartUp(Form1);
    Form1.show();
    return app.exec();
}
