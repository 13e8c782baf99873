#pragma once

#include "cli/Options.h"

namespace kursofon {

// Whether the window may find a display: a platform that needs none is chosen (-platform or
// QT_QPA_PLATFORM, e.g. offscreen), or one of the chosen X11 and Wayland platforms, or the default
// of both, has its display named (DISPLAY or -display, WAYLAND_DISPLAY). Qt itself aborts when it
// finds none, so this is asked before the application object is made.
bool DisplayAvailable(const Options& options);

// Says on standard error, in one line, that there is no display and which modes work without
// one; returns the exit code, 1.
int ReportNoDisplay();

// Watches the making of the application object, whose platform opens the display: Qt ends the
// process with an abort when none of its platforms can. Meanwhile Qt's messages are held back. A
// fatal one becomes one line on standard error, naming the display that was tried and the modes
// that work without one, and the process exits with code 1. Once the object is made (Opened, or
// the destructor), the held messages go on to the handler that was in place.
class DisplayOpening {
public:
    explicit DisplayOpening(const Options& options);
    ~DisplayOpening();
    DisplayOpening(const DisplayOpening&) = delete;
    DisplayOpening& operator=(const DisplayOpening&) = delete;

    void Opened();

private:
    bool watching_ = true;
};

} // namespace kursofon
