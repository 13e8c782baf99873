#pragma once

namespace kursofon {

class TForm1;

// Runs FormCreate through the dispatch and writes the start-up line (the folder the settings are
// read from, the poll period in force, and the error's text when reading failed) before any error
// box comes up.
void ReadSettingsAtStartUp(TForm1& Form1);

// Reads the settings file again as at start-up, for a running program: the labels, the settings
// the next cycle takes and the timer's period by the same rule (a running cycle keeps what it
// took). Writes the same line, saying the settings were read again.
void ReadSettingsAgain(TForm1& Form1);

} // namespace kursofon
