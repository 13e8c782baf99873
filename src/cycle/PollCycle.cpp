/*
 * Runs a poll cycle from fetching to mailing, or the mailing step alone, and reports the outcome
 * in a record instead of throwing. Both entry points share one sending helper, which fills the
 * record as it advances, so whatever was set before an exception stays readable beside the error.
 * The message and the client belong to the caller and carry over to the next cycle, with any
 * connection a failure left open.
 */
#include "cycle/PollCycle.h"

#include "base/CaughtError.h"
#include "base/Clock.h"
#include "base/StopRequest.h"
#include "quotes/FetchQuoteReport.h"
#include "secret/SmtpPasswordSource.h"
#include "sms/SendDecision.h"

namespace kursofon {
namespace {

// Throws the exchange's error; the connection then stays open only if the exchange failed after
// connecting and the failure did not itself close it.
void Send(const std::string& body, const std::string& recipientAddress, const MailSettings& mail,
          TIdMessage& IdMessage1, TIdSMTP& IdSMTP1, CycleRecord& record) {
    IdMessage1.From.Address = mail.mailAddress;
    IdMessage1.Sender.Address = mail.mailAddress;
    IdMessage1.Recipients = {{recipientAddress}}; // never one left over from a failed cycle
    IdMessage1.SetBodyText(body);
    IdMessage1.Subject = ReportSubject;
    IdSMTP1.Host = mail.smtpServer;
    IdSMTP1.Username = mail.smtpUser;

    if (!IdSMTP1.Connected())
        IdSMTP1.Connect();
    // The callback below holds key and mail by reference, so it must not be called once this
    // function has returned.
    const SecretStoreKey key{mail.smtpServer, mail.smtpUser};
    // returns only when the end of the message got 250
    IdSMTP1.Send(IdMessage1, [&] { return SmtpPasswordForSending(mail.smtpPassword, key); });
    // Set before the clean-up: if disconnecting throws, the record says accepted but not sent, and
    // the message is known to have gone out.
    record.accepted = true;
    IdMessage1.Recipients.clear();
    IdMessage1.Clear();
    IdSMTP1.Disconnect();
    record.sentAt = Clock::Now().time();
    record.sent = true;
}

// Call it only from inside a catch block: the bare throw below needs an exception being handled,
// and without one the program terminates.
void KeepError(CycleRecord& record) noexcept {
    record.error = CaughtErrorMessage();
    record.failure = std::current_exception();
    try {
        throw;
    } catch (const ECutShort&) {
        record.cutShort = true; // the program is stopping: no failure of the cycle
    } catch (...) {
    }
}

} // namespace

CycleRecord RunPollCycle(const CycleInputs& inputs, const CycleParts& parts) noexcept {
    CycleRecord record;
    record.recipientAddress = inputs.recipientAddress;
    record.fetchingOn = inputs.fetchingOn;
    try {
        if (inputs.fetchingOn) {
            FetchedSizes sizes;
            record.report = FetchQuoteReport(parts.rawData, inputs.tickers, sizes);
            // Copied only once the fetch has returned, so a fetch that throws leaves the sizes and
            // the line count unset.
            record.contractsBytes = sizes.contracts;
            record.sharesBytes = sizes.shares;
            record.reportLines = ReportLineCount(record.report);
        }
        // With fetching off the report is empty too, but the box is tested first, so the decision
        // is BoxUnticked, not EmptyReport.
        record.decision = DecideSending(inputs.fetchingOn, record.report);
        if (*record.decision == SendDecision::Send)
            Send(record.report, inputs.recipientAddress, inputs.mail, parts.message, parts.client,
                 record);
    } catch (...) {
        KeepError(record);
    }
    return record;
}

CycleRecord SendNow(const std::string& body, const std::string& recipientAddress,
                    const MailSettings& mail, TIdMessage& IdMessage1, TIdSMTP& IdSMTP1) noexcept {
    CycleRecord record;
    record.recipientAddress = recipientAddress;
    record.report = body;
    record.decision = SendDecision::Send;
    try {
        Send(body, recipientAddress, mail, IdMessage1, IdSMTP1, record);
    } catch (...) {
        KeepError(record);
    }
    return record;
}

} // namespace kursofon
