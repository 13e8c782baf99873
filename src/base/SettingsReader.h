#pragma once

#include "base/SecretText.h"
#include "base/SettingsFile.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kursofon {

// What the settings file gave, as far as it was read. The optional fields are those the window
// shows in a label: one left unset was never reached (its label keeps its design caption), which
// differs from a line that was read and is empty.
struct SettingsRead {
    // Characters 1 to 3, 4 to 6 and 7 to 12 of line 4, each cut at the end of the line: the
    // texts of Label6, Label4 and Label5.
    std::optional<std::array<std::string, 3>> telephonePieces;
    // Line 7 exactly as read, set once it has converted; interval holds its value then.
    std::optional<std::string> intervalText;
    std::int32_t interval = 0;
    std::optional<std::string> mailAddress;
    std::optional<std::string> smtpServer;
    std::optional<std::string> smtpUser;
    std::optional<SecretText> smtpPassword; // never shown, logged or written anywhere
    std::array<std::string, 6> tickers;
    int tickersRead = 0; // the slots of tickers filled from the file, from the first
};

// Reads the settings file from the top: the telephone number on line 4, the interval on line 7,
// the sender on 10, the server on 13, the user on 16, the password on 19, the six symbols on 22
// to 27; every other line is skipped unexamined. Fills into step by step and throws at the step
// that fails (EInOutError from the file, EConvertError from line 7), leaving what came before.
void ReadSettingsFile(SettingsRead& into, const char* path = SettingsFileName);

// Sets the program-wide settings (MailAddress, SmtpServer, SmtpUser, SmtpPassword, Tickers) that
// were read; those never reached are left as they are.
void SetProgramWideSettings(const SettingsRead& read);

} // namespace kursofon
