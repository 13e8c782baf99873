#include "cli/DisplayCheck.h"

#include "base/EscapedText.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace kursofon {
namespace {

bool Named(const char* variable) {
    return !qEnvironmentVariableIsEmpty(variable);
}

// Only X11 and Wayland need a display named; the others (offscreen, vnc, eglfs, ...) are left to
// Qt.
bool CanStart(const QString& platform, bool x11, bool wayland) {
    if (platform == QLatin1String("xcb"))
        return x11;
    if (platform.startsWith(QLatin1String("wayland")))
        return wayland;
    return true;
}

constexpr const char* WhatWorksWithoutOne = "'kursofon --headless' runs the schedule without one, "
                                            "'kursofon --check' tests the set-up.\n";

struct HeldMessage {
    QtMsgType type;
    std::string file;
    int line;
    std::string function;
    std::string category;
    QString text;
};

// What DisplayOpening needs inside the message handler, which takes no context of its own. Qt may
// log from other threads while the application object is made.
struct Watch {
    std::mutex mutex;
    QtMessageHandler previous = nullptr;
    std::string display; // as the line names it
    std::vector<HeldMessage> held;
};

Watch& TheWatch() {
    static Watch watch;
    return watch;
}

std::string Copied(const char* text) {
    return text ? std::string(text) : std::string();
}

const char* Pointer(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    Watch& watch = TheWatch();
    std::lock_guard lock(watch.mutex);
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "kursofon: cannot open the graphical display (%s); %s",
                     watch.display.c_str(), WhatWorksWithoutOne);
        std::fflush(stderr);
        // Nothing has been made that needs undoing; returning would abort.
        std::_Exit(1);
    }
    watch.held.push_back({type, Copied(context.file), context.line, Copied(context.function),
                          Copied(context.category), text});
}

// A named display as the line shows it, escaped: it comes from the environment or the command
// line, and a line break would break the one line.
std::string Shown(const QString& name, const QString& value) {
    return EscapeControls((name + value).toLocal8Bit().toStdString(), LineBreaks::Escaped);
}

std::string DisplayTried(const Options& options) {
    std::string tried;
    const auto add = [&tried](const std::string& part) {
        tried += (tried.empty() ? "" : ", ") + part;
    };
    if (!options.display.isEmpty())
        add(Shown(QStringLiteral("-display "), options.display));
    else if (Named("DISPLAY"))
        add(Shown(QStringLiteral("DISPLAY="), qEnvironmentVariable("DISPLAY")));
    if (Named("WAYLAND_DISPLAY"))
        add(Shown(QStringLiteral("WAYLAND_DISPLAY="), qEnvironmentVariable("WAYLAND_DISPLAY")));
    const QString platforms =
        options.platform.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : options.platform;
    if (tried.empty())
        add(Shown(QStringLiteral("platform "), platforms));
    return tried;
}

} // namespace

bool DisplayAvailable(const Options& options) {
    const bool x11 = Named("DISPLAY") || !options.display.isEmpty();
    const bool wayland = Named("WAYLAND_DISPLAY");
    const QString platforms =
        options.platform.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : options.platform;
    if (platforms.isEmpty())
        return x11 || wayland;
    // Qt tries each of a list such as "wayland;xcb" in turn; options follow a colon.
    for (const QString& platform : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (CanStart(platform.section(QLatin1Char(':'), 0, 0), x11, wayland))
            return true;
    }
    return false;
}

int ReportNoDisplay() {
    std::fprintf(stderr,
                 "kursofon: no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set); %s",
                 WhatWorksWithoutOne);
    return 1;
}

DisplayOpening::DisplayOpening(const Options& options) {
    Watch& watch = TheWatch();
    {
        std::lock_guard lock(watch.mutex);
        watch.display = DisplayTried(options);
        watch.held.clear();
    }
    watch.previous = qInstallMessageHandler(&HoldMessage);
}

DisplayOpening::~DisplayOpening() {
    Opened();
}

void DisplayOpening::Opened() {
    if (!watching_)
        return;
    watching_ = false;
    Watch& watch = TheWatch();
    qInstallMessageHandler(watch.previous);
    std::vector<HeldMessage> held;
    {
        std::lock_guard lock(watch.mutex);
        held.swap(watch.held);
    }
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(Pointer(message.file), message.line,
                                         Pointer(message.function), Pointer(message.category));
        watch.previous(message.type, context, message.text);
    }
}

} // namespace kursofon
