#pragma once

namespace kursofon {

class TForm1;

// The room left between a caption and a value that had to move right of it.
inline constexpr int CaptionGap = 4;

// Places the value labels for the fonts in use. The design's places were measured for a narrow
// font; in a wider one a caption would run under its value. So each value stays at its design
// place where the label before it on its line ends there or earlier, and otherwise stands
// CaptionGap right of that label, pushing the rest of its line along. The window then widens,
// beyond designWidth if need be, so that the fixed texts are never cut off and every value keeps
// at least the room to its right that the design gave it: one that fit the designed window still
// fits, one too long even for that is cut off as before.
void LayOutCaptions(TForm1& form, int designWidth);

} // namespace kursofon
