#pragma once

namespace kursofon {

class TForm1;

// Runs FormCreate through the dispatch and writes the start-up line (the folder the settings are
// read from, the poll period in force, and the error's text when reading failed) before any error
// box comes up.
void ReadSettingsAtStartUp(TForm1& Form1);

} // namespace kursofon
