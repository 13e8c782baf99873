#pragma once

#include "base/CaughtError.h"
#include "sms/SendDecision.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>

namespace kursofon {

// One line for every poll cycle, and one at start-up, through Qt's logging: standard error by
// default (the journal under systemd), silenced with QT_LOGGING_RULES ("kursofon.cycle=false"),
// shaped with QT_MESSAGE_PATTERN. Nothing logged ever carries the SMTP password.
Q_DECLARE_LOGGING_CATEGORY(CycleLogCategory)   // "kursofon.cycle"
Q_DECLARE_LOGGING_CATEGORY(StartUpLogCategory) // "kursofon.startup"

// What one cycle did, filled in as it goes; an error ends it where it stands.
struct CycleRecord {
    bool fetchingOn = false;
    // Set once both bodies have come and the report is built.
    std::optional<std::size_t> contractsBytes;
    std::optional<std::size_t> sharesBytes;
    std::optional<std::size_t> reportLines;
    std::string report; // the report built, each line ended by CR LF; empty until it is built
    std::optional<SendDecision> decision;
    std::string recipientAddress;
    bool accepted = false;       // the server took the message (the end of its text got 250)
    bool sent = false;           // and the sending step ended cleanly after it
    std::optional<QTime> sentAt; // the time of day read once the sending step ended
    // What ended the cycle where it stood: a failure, or the program's stop (logged as such).
    std::optional<CaughtError> error;
};

// The number of lines of a report; each ends with CR LF.
std::size_t ReportLineCount(const std::string& report);

// "2026-12-16T10:00:00+01:00": local date and time with the offset from UTC ("Z" at UTC).
QString IsoLocalTime(const QDateTime& time);

// An error's message as the error box shows it (the "." rule), on one line: each line break,
// and the spaces around it, becomes one space, and every other control character a visible
// escape (EscapeControls), since the text may have come from a server.
QString OneLineErrorText(const std::string& message);

// The line of a cycle, after the time: what was fetched, then what was sent or why not, or the
// error, or the stop, that ended it.
QString CycleLogText(const CycleRecord& record);

// Writes the line of a cycle with the clock's time in front: info, or warning for an error (a
// cycle cut short by the stop is no error).
void LogCycle(const CycleRecord& record);

// When the settings file is read: at start, or again while the program runs (SIGHUP).
enum class SettingsReading { AtStart, Again };

// Writes the start-up line: the version, the folder the settings file is read from, the poll
// period in force, and the settings error's text when reading failed; the same when the file is
// read again, which the line says. The folder is its path's bytes as the system gives them,
// escaped on the way to the log.
void LogStartUp(const std::string& settingsFolder, int pollPeriod,
                const std::optional<std::string>& settingsError,
                SettingsReading reading = SettingsReading::AtStart);

} // namespace kursofon
