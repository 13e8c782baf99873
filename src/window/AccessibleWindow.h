#pragma once

namespace kursofon {

// What the accessibility bus (AT-SPI) cannot get from Qt's own interfaces, in Qt 6.4 and 6.8: the
// window as a window (Qt gives a top-level QWidget the role of a client area), and the link label
// (TLabel::Kind::Link) as a link that can be acted on (Qt gives every label the role of static
// text and no action). Everything else (reading order,
// captions labelling their values, the telephone number as a group) comes from Qt: the window's
// children in the order they were made, QLabel::setBuddy and TelephoneNumberGroup. Installed
// once, before the first window is made; later calls do nothing.
void InstallAccessibleWindow();

} // namespace kursofon
