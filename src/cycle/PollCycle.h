#pragma once

#include "cycle/CycleLog.h"
#include "quotes/RawData.h"
#include "smtp/TIdMessage.h"
#include "smtp/TIdSMTP.h"

#include <array>
#include <string>
#include <string_view>

namespace kursofon {

inline constexpr std::string_view ReportSubject = "DIV20IR";

// What a message is sent with: the user's settings, as read at start.
struct MailSettings {
    std::string mailAddress; // From and Sender
    std::string smtpServer;  // a host, optionally with its port
    std::string smtpUser;
    // Line 19, never shown, logged or written anywhere; when empty, the send takes one from a
    // credential or the secret store (secret/SmtpPasswordSource.h) at the login.
    const SecretText& smtpPassword;
};

// What one cycle is asked to do.
struct CycleInputs {
    bool fetchingOn = false; // the box "Dane z Parkietu"
    std::string recipientAddress;
    std::array<std::string, 6> tickers;
    MailSettings mail;
};

// What a cycle works with and leaves for the next: the raw data and the two mail components.
struct CycleParts {
    RawData& rawData;
    TIdMessage& message;
    TIdSMTP& client;
};

// One poll cycle, the same for a tick of the timer, a press of "Start" and the headless service:
// with fetching on, the day's two files become the raw data and the report; then the sending
// decision; then, when it says so, the report goes to the recipient as one message. Never throws:
// an error ends the cycle where it stands and is kept in the record, with the exception itself for
// whoever shows it.
CycleRecord RunPollCycle(const CycleInputs& inputs, const CycleParts& parts) noexcept;

// The sending step alone, whatever the time and the box: one message with body to the recipient,
// connecting unless a connection is open, then emptying the message and disconnecting. The record
// tells whether the server accepted the message and whether the step ended cleanly.
CycleRecord SendNow(const std::string& body, const std::string& recipientAddress,
                    const MailSettings& mail, TIdMessage& IdMessage1, TIdSMTP& IdSMTP1) noexcept;

} // namespace kursofon
