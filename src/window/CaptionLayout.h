#pragma once

#include <QRect>
#include <QSize>

#include <vector>

namespace kursofon {

class TForm1;
class TLabel;

// A caption and the values after it on its line, left to right.
struct CaptionLine {
    TLabel* caption;
    std::vector<TLabel*> values;
};

// The window's lines top to bottom: the telephone number, the interval, the e-mail address, the
// server, the user name.
std::vector<CaptionLine> CaptionLines(const TForm1& form);

// The room left between a caption and a value that had to move right of it, and between a value
// and the link that had to move right of it.
inline constexpr int CaptionGap = 4;
// The height of a line of the window's text that the design's places were measured for.
inline constexpr int DesignTextHeight = 13;

// Where the design puts the controls that do not size themselves to their text.
inline constexpr QRect Button1Design(8, 8, 49, 25);
inline constexpr QRect RichEdit1Design(64, 8, 297, 89);
inline constexpr QRect CheckBox1Design(8, 104, 225, 17);

// How much the window's design grows with its text: the height of a label's line over
// DesignTextHeight, never below 1.
double DesignScale(const TForm1& form);

// Places the controls for the fonts in use. The design's places were measured for a small, narrow
// font. Taller text scales every place, the controls' sizes and CaptionGap by DesignScale, so rows
// move down and the window grows, as the design would be drawn for that text. In a wider font a
// caption would run under its value: so each value stays at its (scaled) design place where the
// label before it on its line ends there or earlier (by as much as CaptionGap grew, for larger
// text), and otherwise stands the gap right of that label, pushing the rest of its line along. The
// link stays at its place unless a value on the rows it spans would reach it; it then stands the
// gap right of the furthest such value that the window shows whole. The window then widens,
// beyond the design's width if need be, so that the fixed texts and the link (with the gap after
// it) are never cut off and every value keeps at least the room to its right that the design gave
// it: one that fit the designed window still fits, one too long even for that is cut off as before
// (and may then run under the link).
void LayOutCaptions(TForm1& form, QSize designSize);

} // namespace kursofon
