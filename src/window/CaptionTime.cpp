#include "window/CaptionTime.h"

#include <optional>
#include <vector>

namespace kursofon {
namespace {

// One field or one stretch of literal text of a Qt date-time format.
struct FormatPart {
    enum Kind { Hour, Minute, Second, DayPeriod, OtherField, Literal };
    Kind kind;
    QString text; // a field as written ("HH", "AP"); a literal unquoted
};

FormatPart::Kind FieldKind(QChar letter) {
    switch (letter.unicode()) {
    case u'h':
    case u'H':
        return FormatPart::Hour;
    case u'm':
        return FormatPart::Minute;
    case u's':
        return FormatPart::Second;
    case u'A':
    case u'a':
    case u'B': // the locale data's flexible day period ("下午"), which Qt would print as "B"
        return FormatPart::DayPeriod;
    default:
        return FormatPart::OtherField; // the zone, milliseconds, an unknown letter
    }
}

void AppendLiteral(std::vector<FormatPart>& parts, const QString& text) {
    if (!parts.empty() && parts.back().kind == FormatPart::Literal)
        parts.back().text += text;
    else
        parts.push_back({FormatPart::Literal, text});
}

// Splits a format the way QLocale::toString reads it: runs of one letter are fields ("A" or "a"
// may be followed by "P" or "p"), text between single quotes and every other character are
// literal, and "''" is one quote.
std::vector<FormatPart> SplitFormat(const QString& format) {
    std::vector<FormatPart> parts;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            QString literal;
            qsizetype j = i + 1;
            for (; j < format.size(); ++j) {
                if (format[j] != u'\'')
                    literal += format[j];
                else if (j + 1 < format.size() && format[j + 1] == u'\'')
                    literal += format[++j];
                else
                    break;
            }
            AppendLiteral(parts, j == i + 1 ? QStringLiteral("'") : literal);
            i = j + 1;
            continue;
        }
        if (!(c.isLetter() && c.unicode() < 0x80)) {
            AppendLiteral(parts, c);
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        if (c == u'A' || c == u'a') {
            if (j < format.size() && (format[j] == u'P' || format[j] == u'p'))
                ++j;
        } else {
            while (j < format.size() && format[j] == c)
                ++j;
        }
        parts.push_back({FieldKind(c), format.mid(i, j - i)});
        i = j;
    }
    return parts;
}

// The literal between the hour and the minutes, when it is punctuation and not words.
std::optional<QString> TimeSeparator(const std::vector<FormatPart>& parts) {
    for (std::size_t i = 0; i + 2 < parts.size(); ++i) {
        if (parts[i].kind != FormatPart::Hour || parts[i + 1].kind != FormatPart::Literal ||
            parts[i + 2].kind != FormatPart::Minute)
            continue;
        const QString& text = parts[i + 1].text;
        if (text.trimmed().isEmpty())
            return std::nullopt;
        for (const QChar c : text)
            if (c.isLetterOrNumber() || c.isMark())
                return std::nullopt;
        return text;
    }
    return std::nullopt;
}

std::optional<std::size_t> FirstOf(const std::vector<FormatPart>& parts, FormatPart::Kind kind) {
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i].kind == kind)
            return i;
    return std::nullopt;
}

QString Quoted(QString text) {
    return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\'';
}

} // namespace

QString CaptionTimeFormat(const QLocale& locale) {
    const std::vector<FormatPart> longParts = SplitFormat(locale.timeFormat(QLocale::LongFormat));
    const std::vector<FormatPart> shortParts = SplitFormat(locale.timeFormat(QLocale::ShortFormat));

    const auto hourField = FirstOf(longParts, FormatPart::Hour);
    const bool leadingZero = !hourField || longParts[*hourField].text.size() > 1;
    const auto marker = FirstOf(longParts, FormatPart::DayPeriod);

    const QString separator =
        TimeSeparator(longParts).value_or(TimeSeparator(shortParts).value_or(QStringLiteral(":")));
    // Qt counts hours 1 to 12 for "h" only beside a day-period marker; "H" stays 0 to 23.
    const QString hour = marker ? QStringLiteral("h") : QStringLiteral("H");
    const QString time = (leadingZero ? hour + hour : hour) + Quoted(separator) +
                         QStringLiteral("mm") + Quoted(separator) + QStringLiteral("ss");
    if (!marker)
        return time;

    // "Ap" gives the marker as the locale writes it: Qt's "AP" and "ap" change its case ("PM"
    // for Hindi's "pm"), and it would print the flexible day period "B" as a letter.
    const QString markerField = QStringLiteral("Ap");
    const bool markerFirst = hourField && *marker < *hourField;
    return markerFirst ? markerField + u' ' + time : time + u' ' + markerField;
}

QLocale TimeLocale() {
    QByteArray name = qgetenv("LC_ALL");
    if (name.isEmpty())
        name = qgetenv("LC_TIME");
    if (name.isEmpty())
        name = qgetenv("LANG");
    return name.isEmpty() ? QLocale::c() : QLocale(QString::fromLatin1(name));
}

QString LongTimeText(const QTime& time) {
    // Qt's system locale takes the time's format and markers from LC_TIME but its digits from
    // LC_NUMERIC or LANG; the caption takes all of them from the one locale of LC_TIME. A default
    // the program has chosen itself stands instead.
    const QLocale locale = QLocale() == QLocale::system() ? TimeLocale() : QLocale();
    return locale.toString(time, CaptionTimeFormat(locale));
}

QString CaptionAfterSending(const QTime& time) {
    return QStringLiteral("Last SMS at ") + LongTimeText(time);
}

} // namespace kursofon
