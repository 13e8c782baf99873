/*
 * Walks the settings file once from top to bottom, then copies what was reached into the
 * program-wide variables. SettingsFile only moves forward, so the order of reads and skips is what
 * ties each value to its line; the numbers must match those in RewriteSettings.
 */
#include "base/SettingsReader.h"

#include "base/Settings.h"
#include "base/StrToInt.h"

namespace kursofon {
namespace {

// Characters first to last (counted from 1) of line, cut at its end.
std::string Characters(const std::string& line, std::size_t first, std::size_t last) {
    // For a line of 5 characters, 4 to 6 gives the last two and 7 to 12 gives nothing; without the
    // test, substr would throw for a start beyond the end.
    return first > line.size() ? std::string() : line.substr(first - 1, last - first + 1);
}

} // namespace

void ReadSettingsFile(SettingsRead& into, const char* path) {
    SettingsFile file(path);

    file.SkipLines(3);
    const std::string telephone = file.ReadLine();
    into.telephonePieces = {Characters(telephone, 1, 3), Characters(telephone, 4, 6),
                            Characters(telephone, 7, 12)};

    file.SkipLines(2);
    std::string intervalText = file.ReadLine();
    // Converted before the text is stored, so a bad number leaves intervalText unset.
    into.interval = StrToInt(intervalText);
    into.intervalText = std::move(intervalText);

    file.SkipLines(2);
    into.mailAddress = file.ReadLine();
    file.SkipLines(2);
    into.smtpServer = file.ReadLine();
    file.SkipLines(2);
    into.smtpUser = file.ReadLine();
    file.SkipLines(2);
    into.smtpPassword = file.ReadSecretLine();

    file.SkipLines(2);
    for (std::string& ticker : into.tickers) {
        ticker = file.ReadLine();
        // Counted after the read, so a failure leaves out the slot it struck.
        ++into.tickersRead;
    }

    file.Close();
}

void SetProgramWideSettings(const SettingsRead& read) {
    if (read.mailAddress)
        MailAddress = *read.mailAddress;
    if (read.smtpServer)
        SmtpServer = *read.smtpServer;
    if (read.smtpUser)
        SmtpUser = *read.smtpUser;
    if (read.smtpPassword)
        SmtpPassword = read.smtpPassword->Copy(); // the one copy the program keeps
    for (int slot = 0; slot < read.tickersRead; ++slot)
        Tickers[static_cast<std::size_t>(slot)] = read.tickers[static_cast<std::size_t>(slot)];
}

} // namespace kursofon
