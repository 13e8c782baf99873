/*
 * Writes the log lines for a poll cycle and for the reading of the settings. CycleLogText words a
 * cycle's record without a time; LogCycle puts the time in front and picks the level. LogStartUp
 * builds its own line in the same manner, under a category of its own. Addresses, folders and
 * error messages pass through EscapeControls before they enter a line.
 */
#include "cycle/CycleLog.h"

#include "Version.h"
#include "base/Clock.h"
#include "base/ErrorBoxText.h"
#include "base/EscapedText.h"
#include "base/TextLines.h"

#include <QRegularExpression>

namespace kursofon {

Q_LOGGING_CATEGORY(CycleLogCategory, "kursofon.cycle")
Q_LOGGING_CATEGORY(StartUpLogCategory, "kursofon.startup")

namespace {

QString FromLocal(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

QString NotSentReason(SendDecision decision) {
    switch (decision) {
    case SendDecision::BoxUnticked:
        return QStringLiteral("box unticked");
    case SendDecision::BeforeWindow:
    case SendDecision::AfterWindow:
        return QStringLiteral("outside the sending window");
    case SendDecision::EmptyReport:
        return QStringLiteral("empty report");
    case SendDecision::Send:
        break;
    }
    return {};
}

} // namespace

std::size_t ReportLineCount(const std::string& report) {
    const TextLines lines(report, LineEnds::CrLfOnly);
    return static_cast<std::size_t>(std::distance(lines.begin(), lines.end()));
}

QString IsoLocalTime(const QDateTime& time) {
    // Qt writes a local time without its offset, and a time at a fixed offset with it.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

QString OneLineErrorText(const std::string& message) {
    // The pattern takes the blanks around a break along with it, and a run of breaks counts as
    // one: "a", two line ends, two blanks and "b" become "a b".
    static const QRegularExpression lineBreaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    return FromLocal(EscapeControls(ErrorBoxText(message)))
        .replace(lineBreaks, QStringLiteral(" "))
        .trimmed();
}

QString CycleLogText(const CycleRecord& record) {
    QStringList parts;
    if (!record.fetchingOn) {
        parts << QStringLiteral("fetching off");
    } else if (record.reportLines) {
        // reportLines stands for the whole fetch: a record that sets it must also hold both byte
        // counts, which are read here without a check.
        parts << QStringLiteral("fetched %1 + %2 bytes, %3 report line%4")
                     .arg(*record.contractsBytes)
                     .arg(*record.sharesBytes)
                     .arg(*record.reportLines)
                     .arg(*record.reportLines == 1 ? QString() : QStringLiteral("s"));
    }
    const QString recipient =
        FromLocal(EscapeControls(record.recipientAddress, LineBreaks::Escaped));
    // An error outranks both sent and the decision. A decision that is not set compares unequal to
    // Send, so a cycle that failed before deciding is logged without a recipient.
    if (record.error && record.error->cutShort) {
        const QString stopped = QStringLiteral("cut short: the program is stopping");
        parts << (record.decision == SendDecision::Send
                      ? QStringLiteral("not sent to %1: %2").arg(recipient, stopped)
                      : stopped);
    } else if (record.error) {
        const QString error = QStringLiteral("error: ") + OneLineErrorText(record.error->message);
        // Both texts go into one arg call, which replaces in a single pass: a "%2" inside the
        // recipient stays as it is instead of being filled with the error.
        parts << (record.decision == SendDecision::Send
                      ? QStringLiteral("not sent to %1: %2").arg(recipient, error)
                      : error);
    } else if (record.sent) {
        parts << QStringLiteral("sent to ") + recipient;
    } else if (record.decision) {
        parts << QStringLiteral("not sent: ") + NotSentReason(*record.decision);
    }
    return parts.join(QStringLiteral("; "));
}

void LogCycle(const CycleRecord& record) {
    const QString line = IsoLocalTime(Clock::Now()) + QLatin1Char(' ') + CycleLogText(record);
    // A cycle cut short by the program's stop is logged as information, not as a warning. noquote
    // keeps QDebug from putting the line in quotes and escaping it again.
    if (record.error && !record.error->cutShort)
        qCWarning(CycleLogCategory).noquote() << line;
    else
        qCInfo(CycleLogCategory).noquote() << line;
}

void LogStartUp(const std::string& settingsFolder, int pollPeriod,
                const std::optional<std::string>& settingsError, SettingsReading reading) {
    QString line =
        QStringLiteral("%1 Kursofon %2 %3; settings file data.dat in %4; poll period %5 ms")
            .arg(IsoLocalTime(Clock::Now()), QStringLiteral(KURSOFON_VERSION),
                 reading == SettingsReading::AtStart ? QStringLiteral("started")
                                                     : QStringLiteral("read its settings again"),
                 FromLocal(EscapeControls(settingsFolder, LineBreaks::Escaped)))
            .arg(pollPeriod);
    if (settingsError) {
        // Appended after the arg calls, so a percent sign in the message is not taken for a place
        // marker.
        line += QStringLiteral("; settings error: ") + OneLineErrorText(*settingsError);
        qCWarning(StartUpLogCategory).noquote() << line;
    } else {
        qCInfo(StartUpLogCategory).noquote() << line;
    }
}

} // namespace kursofon
