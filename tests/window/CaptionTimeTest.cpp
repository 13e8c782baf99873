// The caption's time: the locale's hour, minutes, seconds and day-period marker, and nothing else
// of its long time format.
#include "window/CaptionTime.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kursofon {
namespace {

using namespace Qt::StringLiterals;

const QTime Afternoon(16, 59, 57);
const QTime Morning(9, 5, 7);

QString Render(const QLocale& locale, const QTime& time) {
    return locale.toString(time, CaptionTimeFormat(locale));
}

std::string Name(const QLocale& locale) {
    return (locale.name() + QStringLiteral(" long format: ") +
            locale.timeFormat(QLocale::LongFormat))
        .toStdString();
}

// Whether the locale's long time counts hours 1 to 12: Qt writes four in the afternoon without a
// 16, or the format has the flexible day period "B" that Qt does not render.
bool UsesTwelveHourClock(const QLocale& locale) {
    return locale.timeFormat(QLocale::LongFormat).contains(u'B') ||
           !locale.toString(QTime(16, 0), QLocale::LongFormat).contains(locale.toString(16));
}

// What the caption may hold for any locale: the hour, the minutes and the seconds in the locale's
// digits, the pm marker as the locale writes it on a 12-hour clock, and between them only
// punctuation and single spaces; no zone name, no bracket, no comma, no other word.
void ExpectOnlyTheTime(const QLocale& locale) {
    SCOPED_TRACE(Name(locale));
    const QString text = Render(locale, Afternoon);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(text, text.trimmed());
    EXPECT_FALSE(text.contains(QStringLiteral("  ")));
    QString rest = text;
    const bool twelveHour = UsesTwelveHourClock(locale);
    if (twelveHour) {
        EXPECT_TRUE(text.startsWith(locale.pmText() + u' ') ||
                    text.endsWith(u' ' + locale.pmText()))
            << text.toStdString();
        rest.remove(locale.pmText());
    }
    EXPECT_TRUE(rest.contains(locale.toString(twelveHour ? 4 : 16))) << text.toStdString();
    EXPECT_TRUE(rest.contains(locale.toString(59))) << text.toStdString();
    EXPECT_TRUE(rest.endsWith(locale.toString(57)) || twelveHour) << text.toStdString();
    EXPECT_TRUE(rest.contains(locale.toString(57))) << text.toStdString();
    for (const QChar c : rest) {
        EXPECT_FALSE(c.isLetter() || c.isMark()) << text.toStdString();
        EXPECT_FALSE(QStringLiteral("()[]{},").contains(c)) << text.toStdString();
    }
}

TEST(CaptionTime, ShowsTheLocalesHourMinutesSecondsAndMarker) {
    struct Row {
        const char* locale;
        QString afternoon;
        QString morning;
    };
    // Tamil's long time puts its marker before the time in Qt 6.4's locale data and after it, in
    // another wording, in Qt 6.8's; the caption has it as the locale data of the Qt it runs on.
    const QLocale tamil(QStringLiteral("ta_IN"));
    const auto tamilTime = [&tamil](const QString& time, const QString& marker) {
        const QString format = tamil.timeFormat(QLocale::LongFormat);
        return format.indexOf(u'a', 0, Qt::CaseInsensitive) < format.indexOf(u'h')
                   ? marker + u' ' + time
                   : time + u' ' + marker;
    };
    const std::vector<Row> rows = {
        {"en_US", "4:59:57 PM", "9:05:07 AM"},
        {"en_GB", "16:59:57", "09:05:07"},
        {"de_DE", "16:59:57", "09:05:07"},
        {"pl_PL", "16:59:57", "09:05:07"},
        {"es_ES", "16:59:57", "9:05:07"},                // long format "H:mm:ss (t)"
        {"ca_ES", "16:59:57", "9:05:07"},                // "H:mm:ss (t)"
        {"hr_HR", "16:59:57", "09:05:07"},               // "HH:mm:ss (t)"
        {"be_BY", "16:59:57", "09:05:07"},               // "HH:mm:ss, t"
        {"ko_KR", u"오후 4:59:57"_s, u"오전 9:05:07"_s}, // "AP h시 m분 s초 t"
        {"zh_CN", "16:59:57", "09:05:07"},               // "t HH:mm:ss"
        {"zh_TW", u"下午 4:59:57"_s, u"上午 9:05:07"_s}, // "Bh:mm:ss [t]"
        {"ja_JP", "16:59:57", "9:05:07"},                // "H時mm分ss秒 t"
        {"ar_EG", u"٤:٥٩:٥٧ م"_s, u"٩:٠٥:٠٧ ص"_s},
        {"fi_FI", "16.59.57", "9.05.07"},
        {"hi_IN", "4:59:57 pm", "9:05:07 am"}, // as Hindi writes its markers
        {"sq_AL", "4:59:57 e pasdites", "9:05:07 e paradites"},
        {"fr_CA", "16:59:57", "09:05:07"}, // "HH 'h' mm 'min' ss 's' t"
        {"bg_BG", "16:59:57", "9:05:07"},  // "H:mm:ss 'ч'. t"
        {"da_DK", "16.59.57", "09.05.07"},
        {"ta_IN", tamilTime(u"4:59:57"_s, tamil.pmText()), tamilTime(u"9:05:07"_s, tamil.amText())},
    };
    for (const Row& row : rows) {
        const QLocale locale(QString::fromLatin1(row.locale));
        SCOPED_TRACE(Name(locale));
        EXPECT_EQ(Render(locale, Afternoon), row.afternoon);
        EXPECT_EQ(Render(locale, Morning), row.morning);
        ExpectOnlyTheTime(locale);
    }
}

TEST(CaptionTime, EveryKnownLocaleShowsOnlyTheTime) {
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    ASSERT_FALSE(locales.isEmpty());
    for (const QLocale& locale : locales)
        ExpectOnlyTheTime(locale);
}

TEST(CaptionTime, LongTimeTextTakesEverythingFromTheLocaleOfTimes) {
    struct Row {
        const char* all;
        const char* time;
        const char* lang;
        QString shown;
    };
    const std::vector<Row> rows = {
        // Qt's system locale would write Latin digits here, with the Arabic marker.
        {"", "ar_EG.UTF-8", "en_US.UTF-8", u"٤:٥٩:٥٧ م"_s},
        {"", "", "ar_EG.UTF-8", u"٤:٥٩:٥٧ م"_s},
        {"", "en_US.UTF-8", "ar_EG.UTF-8", "4:59:57 PM"},
        {"", "hi_IN.UTF-8", "pl_PL.UTF-8", "4:59:57 pm"},
        {"de_DE.UTF-8", "en_US.UTF-8", "ar_EG.UTF-8", "16:59:57"},
        {"", "", "", "16:59:57"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("LC_ALL=") + row.all + " LC_TIME=" + row.time +
                     " LANG=" + row.lang);
        test::ScopedEnvironment environment;
        environment.Set("LC_ALL", row.all);
        environment.Set("LC_TIME", row.time);
        environment.Set("LANG", row.lang);
        EXPECT_EQ(LongTimeText(Afternoon), row.shown);
    }
}

TEST(CaptionTime, LongTimeTextFollowsTheDefaultLocale) {
    for (const char* name : {"es_ES", "en_US", "be_BY"}) {
        const QLocale locale(QString::fromLatin1(name));
        QLocale::setDefault(locale);
        EXPECT_EQ(LongTimeText(Afternoon), Render(locale, Afternoon)) << name;
    }
    QLocale::setDefault(QLocale::system());
}

} // namespace
} // namespace kursofon
