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

} // namespace kursofon
