/*
 * Turns the command line into one Options value and answers the modes that need nothing but text.
 * ParseOptions feeds the arguments to a single shared parser, looks for mistakes first, then for
 * help and version, and last for the six exclusive modes. UsageText asks the same parser, so the
 * help describes the options that ParseOptions accepts. Parsing works before an application object
 * exists, but RunInformationMode prints the usage text for help and for a usage error, so one must
 * exist before it is called for these.
 */
#include "cli/Options.h"
#include "Version.h"
#include "base/EscapedText.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <utility>

namespace kursofon {
namespace {

// Options that QGuiApplication and QApplication take out of the command line themselves; they
// are known here only so that they are not mistaken for errors. Names with a value first.
const char* const QtOptionsWithValue[] = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "geometry",
    "qwindowicon",
    "icon",
    "qwindowtitle",
    "title",
    "session",
    "display",
    "name",
    "visual",
    "style",
    "stylesheet",
    "qmljsdebugger",
    "ncols",
};
// These take no value, so a word after one of them is a positional argument, which ParseOptions
// refuses.
const char* const QtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "cmap"};

// One parser for the whole program: its options and its help text stay in one place. Option texts
// carry no line breaks: Qt wraps them to 80 columns itself.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Shows this help and exits.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Shows the version and exits.")};
    QCommandLineOption headless{
        QStringLiteral("headless"),
        QStringLiteral("Runs as a service: the same schedule without a window, every cycle and "
                       "every error written to standard error. SIGTERM or SIGINT ends it.")};
    QCommandLineOption check{
        QStringLiteral("check"),
        QStringLiteral("Reads data.dat, fetches today's files and prints what a cycle would "
                       "do now, without sending. Exits 1 when anything fails.")};
    QCommandLineOption sendTest{
        QStringLiteral("send-test"),
        QStringLiteral("Does what --check does, then sends one message now through the "
                       "configured mail server, printing the exchange. Exits 0 only when the "
                       "server accepted the message.")};

    QCommandLineOption setPassword{
        QStringLiteral("set-password"),
        QStringLiteral("Reads the SMTP password (without echo from a terminal, else one line of "
                       "standard input) and keeps it in the desktop's secret store for the server "
                       "and user named in data.dat, so that line 19 can stay empty.")};
    QCommandLineOption forgetPassword{
        QStringLiteral("forget-password"),
        QStringLiteral("Removes that password from the secret store.")};
    QCommandLineOption settings{
        QStringLiteral("settings"),
        QStringLiteral("Opens the settings dialog, which writes data.dat in the current folder "
                       "(and the password to the secret store); needs a display.")};

    Parser() {
        // Qt's options are single-dash words ("-platform offscreen"): read them as such.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(QStringLiteral(
            "Sends the day's quotes of six instruments from the Parkiet newspaper to a phone\n"
            "as a text message, every poll period during the trading day.\n"
            "Reads its settings from data.dat in the current folder."));
        // The help text lists the options in the order they are added. Qt refuses an option whose
        // name is already taken, so names must stay distinct across these members and both arrays
        // above.
        parser.addOption(help);
        parser.addOption(version);
        parser.addOption(headless);
        parser.addOption(check);
        parser.addOption(sendTest);
        parser.addOption(setPassword);
        parser.addOption(forgetPassword);
        parser.addOption(settings);
        for (const char* name : QtOptionsWithValue) {
            // The value name makes the option consume the next word: in "-platform offscreen" the
            // second word becomes the value. Without it, "offscreen" would count as a positional
            // argument and end in a usage error.
            QCommandLineOption option(QString::fromLatin1(name), QString(),
                                      QStringLiteral("value"));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
        for (const char* name : QtFlags) {
            QCommandLineOption option(QString::fromLatin1(name));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
    }
};

Parser& TheParser() {
    // Built on the first call and kept until the process ends, so the pointers that ParseOptions
    // takes into it stay valid. Each parse replaces the result of the one before.
    static Parser parser;
    return parser;
}

Options UsageError(const QString& reason) {
    Options options;
    options.mode = Mode::UsageError;
    options.error = reason;
    return options;
}

} // namespace

Options ParseOptions(const QStringList& arguments) {
    Parser& p = TheParser();
    // parse only reports a failure, where QCommandLineParser::process would print it and end the
    // process. The first argument is taken as the program's name and skipped.
    if (!p.parser.parse(arguments))
        return UsageError(p.parser.errorText());
    // Checked before any mode is looked at, so "--help extra" is a usage error and not a request
    // for help.
    if (!p.parser.positionalArguments().isEmpty())
        return UsageError(QStringLiteral("Unexpected argument '%1'.")
                              .arg(p.parser.positionalArguments().first()));
    Options chosen;
    if (p.parser.isSet(p.help))
        chosen.mode = Mode::Help;
    else if (p.parser.isSet(p.version))
        chosen.mode = Mode::Version;
    // Help wins over version, and both win over the modes below: "--help --check" gives Help, with
    // platform and display left empty.
    if (chosen.mode != Mode::Window)
        return chosen;
    // value gives an empty string when the option is absent, and the last value when it is
    // repeated.
    chosen.platform = p.parser.value(QStringLiteral("platform"));
    chosen.display = p.parser.value(QStringLiteral("display"));
    const std::pair<const QCommandLineOption*, Mode> modes[] = {
        {&p.headless, Mode::Headless},
        {&p.check, Mode::Check},
        {&p.sendTest, Mode::SendTest},
        {&p.setPassword, Mode::SetPassword},
        {&p.forgetPassword, Mode::ForgetPassword},
        {&p.settings, Mode::Settings}};
    // Mode::Window doubles as "nothing chosen yet". With "--check --headless" the table's order
    // sets Headless first; Check then finds a mode already set, and the result is a usage error.
    // Repeating one option does no harm, since each row is looked at once.
    for (const auto& [option, mode] : modes) {
        if (!p.parser.isSet(*option))
            continue;
        if (chosen.mode != Mode::Window)
            return UsageError(QStringLiteral("Choose only one of --headless, --check, --send-test, "
                                             "--set-password, --forget-password and --settings."));
        chosen.mode = mode;
    }
    return chosen;
}

QString UsageText() {
    return TheParser().parser.helpText();
}

QString VersionText() {
    return QStringLiteral("Kursofon ") + QStringLiteral(KURSOFON_VERSION);
}

int RunInformationMode(const Options& options) {
    switch (options.mode) {
    case Mode::Help:
        std::fputs(qPrintable(UsageText()), stdout);
        return 0;
    case Mode::Version:
        std::fputs(qPrintable(VersionText() + QLatin1Char('\n')), stdout);
        return 0;
    case Mode::UsageError: {
        // The reason quotes what was typed.
        const std::string reason =
            EscapeControls(options.error.toLocal8Bit().toStdString(), LineBreaks::Escaped);
        std::fputs(("kursofon: " + reason + "\n").c_str(), stderr);
        std::fputs(qPrintable(UsageText()), stderr);
        return 2;
    }
    // Nothing is printed for these modes, and 0 is returned. They are listed in place of a default
    // label, so a compiler that warns about unhandled enumerators can point out a Mode added
    // later.
    case Mode::Window:
    case Mode::Headless:
    case Mode::Check:
    case Mode::SendTest:
    case Mode::SetPassword:
    case Mode::ForgetPassword:
    case Mode::Settings:
        break;
    }
    return 0;
}

} // namespace kursofon
