#pragma once

#include <array>
#include <string>

namespace kursofon {

// The program-wide settings. FormCreate sets them once from "data.dat"; they stay empty where the
// file did not reach them. The telephone number and the interval are not held here: they live
// in the window's labels (Label6, Label4, Label5, Label3) and in Timer1.
inline std::string MailAddress;
inline std::string SmtpServer;
inline std::string SmtpUser;
inline std::string SmtpPassword; // never shown, logged or written anywhere
inline std::array<std::string, 6> Tickers;

} // namespace kursofon
