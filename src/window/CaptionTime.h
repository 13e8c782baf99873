#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

namespace kursofon {

// The caption's time format for a locale, built from the parts of its long time format: its hour
// field (with or without a leading zero), minutes and seconds of two digits each, joined by its
// time separator; on a 12-hour clock its day-period marker before or after the time, as the
// locale places and writes it, with a space between. Everything else the long format holds (the
// zone, words such as "h" or "時", brackets, commas) is left out. A separator that is not plain
// punctuation is looked for in the short format, then ":" is taken.
QString CaptionTimeFormat(const QLocale& locale);

// The locale that the environment names for times, read as Qt reads it: LC_ALL, else LC_TIME,
// else LANG ("de_DE.UTF-8"); the C locale when none is set.
QLocale TimeLocale();

// A time of day in CaptionTimeFormat, with the format, the marker and the digits all of
// TimeLocale(), or of the default locale where the program has set one (QLocale::setDefault).
QString LongTimeText(const QTime& time);

// The window's caption once a message has gone: "Last SMS at " and the time of day.
QString CaptionAfterSending(const QTime& time);

} // namespace kursofon
