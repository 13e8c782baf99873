#pragma once

#include <QIcon>

namespace kursofon {

// The program's icon at the sizes a window and a task bar use, rendered out of
// packaging/icon.svg at build time and built in as raw pixels: nothing to decode at start.
QIcon ProgramIcon();

// Names the program to the desktop: the desktop entry (so a task bar shows "Kursofon" and the
// icon of the entry whatever the caption says) and the icon of every window and box, the error
// box that may open before the main window included. Called once, right after the application
// object is created.
void SetDesktopIdentity();

} // namespace kursofon
