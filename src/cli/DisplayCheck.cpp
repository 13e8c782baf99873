#include "cli/DisplayCheck.h"

#include <QtGlobal>

#include <cstdio>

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
    std::fputs("kursofon: no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
               "'kursofon --headless' runs the schedule without one, "
               "'kursofon --check' tests the set-up.\n",
               stderr);
    return 1;
}

} // namespace kursofon
