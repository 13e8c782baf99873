#pragma once

#include "base/SecretText.h"

#include <array>
#include <string>

namespace kursofon {

// The program-wide settings. FormCreate sets them once from "data.dat"; they stay empty where the
// file did not reach them. The telephone number and the interval are not held here: they live
// in the window's labels (Label6, Label4, Label5, Label3) and in Timer1.
inline std::string MailAddress;
inline std::string SmtpServer;
inline std::string SmtpUser;
// Line 19, kept for every send of the program's life (the file is read once): never shown,
// logged or written anywhere, and zeroed when it is replaced or the program ends.
inline SecretText SmtpPassword;
inline std::array<std::string, 6> Tickers;

} // namespace kursofon
