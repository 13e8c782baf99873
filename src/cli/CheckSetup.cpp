/*
 * Tries out the set-up from the command line in steps that build on each other: read the settings,
 * fetch and build the report, and for the send test mail one message. Check runs the first two for
 * both commands and keeps what each gave, so the callers can tell how far it came. Settings that
 * cannot be read end the run, while a failed fetch still lets the test message go out. The later
 * steps take the tickers and mail settings from the program-wide variables, so the settings step
 * has to come first.
 */
#include "cli/CheckSetup.h"

#include "base/CaughtError.h"
#include "base/ErrorBoxText.h"
#include "base/EscapedText.h"
#include "base/PollInterval.h"
#include "base/Settings.h"
#include "base/SettingsReader.h"
#include "base/TextLines.h"
#include "cli/PasswordCheck.h"
#include "cycle/PollCycle.h"
#include "quotes/DataAddresses.h"
#include "quotes/DateStamp.h"
#include "quotes/FetchQuoteReport.h"
#include "sms/RecipientAddress.h"
#include "sms/SendDecision.h"
#include "smtp/ServerAddress.h"
#include "web/FetchError.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace kursofon {
namespace {

constexpr const char* TestMessageBody = "This is a test message from Kursofon.\r\n";

// Flushed at each call, so that the text is out before a fetch or a mail exchange that may block,
// even when standard output is a pipe.
void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// The error's text as the box shows it, on standard error; then, when there is one, its cause on
// a line of its own. What a server put in either is escaped; the cause stays on its one line.
void PrintError(const std::string& message, const std::string& cause = {}) {
    std::string text = "kursofon: " + EscapeControls(ErrorBoxText(message));
    if (!text.ends_with('\n'))
        text += '\n';
    if (!cause.empty())
        text += "kursofon: cause: " + EscapeControls(cause, LineBreaks::Escaped) + '\n';
    // Whatever standard output still holds goes first, which keeps the error below the text it
    // follows when both streams end in the same place.
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// A setting as written, in quotes, so that spaces at its ends show; escaped, as any text bound
// for the terminal.
std::string Quoted(const std::string& value) {
    return '"' + EscapeControls(value, LineBreaks::Escaped) + '"';
}

std::string SendingWindowText() {
    const QString format = QStringLiteral("HH:mm:ss.zzz");
    return "the sending window is " + FirstSendingTime().toString(format).toStdString() + " to " +
           LastSendingTime().toString(format).toStdString() + " local time";
}

std::string DecisionText(SendDecision decision) {
    switch (decision) {
    case SendDecision::Send:
        return "a cycle now would send the report (inside the sending window; " +
               SendingWindowText() + ")";
    case SendDecision::BeforeWindow:
    case SendDecision::AfterWindow:
        return "a cycle now would not send: outside the sending window (" + SendingWindowText() +
               ")";
    case SendDecision::EmptyReport:
        return "a cycle now would not send: the report is empty (" + SendingWindowText() + ")";
    // Leaves the switch for the return at the end, which also gives the function a result for a
    // value that is none of the enumerators.
    case SendDecision::BoxUnticked:
        break;
    }
    return "a cycle now would not send: fetching is off";
}

// Prints what was read; throws the reader's error after printing nothing.
struct Understood {
    // Handed on to the send test, so that the message goes to the very address that was printed.
    std::string recipientAddress;
};

Understood ReadAndPrintSettings() {
    SettingsRead read;
    ReadSettingsFile(read);
    // Must come before the lines below, which use SmtpServer, SmtpUser, MailAddress and Tickers
    // instead of the members of read.
    SetProgramWideSettings(read);

    // A normal return from ReadSettingsFile is taken to mean that telephonePieces and intervalText
    // are both set; each is dereferenced here without a test.
    const auto& pieces = *read.telephonePieces;
    Understood understood{ComposeRecipientAddress(pieces[0], pieces[1], pieces[2])};
    const ServerAddress server = SplitServerAddress(SmtpServer, DefaultSmtpPort);
    // Gathered whole and printed by one call at the end, so an exception on the way leaves no
    // half-printed list.
    std::string text;
    text += "Settings file:   " +
            EscapeControls(std::filesystem::current_path().string(), LineBreaks::Escaped) + "/" +
            SettingsFileName + "\n";
    text += "Telephone:       " + Quoted(pieces[0]) + " " + Quoted(pieces[1]) + " " +
            Quoted(pieces[2]) + "\n";
    text += "Recipient:       " + EscapeControls(understood.recipientAddress, LineBreaks::Escaped) +
            "\n";
    text += "Poll period:     " + std::to_string(PollPeriod(read.interval)) +
            " ms (line 7: " + IntervalCaption(*read.intervalText, read.interval) + ")\n";
    text += "Sender:          " + Quoted(MailAddress) + "\n";
    text += "SMTP server:     host " + Quoted(server.host) + ", port " +
            std::to_string(server.port) +
            (server.port == DefaultImplicitTlsPort ? " (TLS from the first byte)" : "") + "\n";
    text += "SMTP user:       " + Quoted(SmtpUser) + "\n";
    // Goes in as it comes, with no label or line end added here.
    text += PasswordCheckText(SmtpPassword, SmtpServer, SmtpUser);
    text += "Symbols:        ";
    for (const std::string& ticker : Tickers)
        text += ' ' + Quoted(ticker); // a char, not " " + ...: g++ 12 -O3 warns wrongly on that
    text += "\n";
    Print(text);
    return understood;
}

// Fetches both files as a cycle does and prints the report; returns it, or nothing on an error
// (printed).
std::optional<std::string> FetchAndPrintReport() {
    const std::string stamp = DateStamp();
    // Printed before the fetch, so that the addresses are there to see when it fails.
    Print("Contracts file:  " + ContractsFileAddress(stamp) + "\n" +
          "Shares file:     " + SharesFileAddress(stamp) + "\n");
    RawData raw;
    FetchedSizes sizes;
    std::string report;
    try {
        report = FetchQuoteReport(raw, Tickers, sizes);
    } catch (...) {
        // Both calls take no argument and look at the exception being handled, so they have to
        // stay inside the catch block.
        PrintError(CaughtErrorMessage(), CaughtFetchCause());
        return std::nullopt;
    }
    std::string text = "Fetched:         " + std::to_string(sizes.contracts) + " + " +
                       std::to_string(sizes.shares) + " bytes\n";
    const std::size_t lines = ReportLineCount(report);
    // The colon announces the lines that follow: "0 lines" stands without one, "1 line:" and "2
    // lines:" have it.
    text += "Report:          " + std::to_string(lines) + (lines == 1 ? " line" : " lines") +
            (lines == 0 ? "\n" : ":\n");
    for (const std::string_view line : TextLines(report, LineEnds::CrLfOnly))
        text += "    " + EscapeControls(line) + "\n";
    std::string missing;
    // Looks in raw, which the fetch has filled, and not in the report. An empty ticker is passed
    // over, so a symbol line left blank is not listed as missing.
    for (const std::string& ticker : Tickers)
        if (!ticker.empty() && raw.LastLineContaining(ticker).empty())
            missing += " " + Quoted(ticker);
    if (!missing.empty())
        text += "No line for:    " + missing + "\n";
    // The true stands for fetching being switched on, so the answer depends on the time and the
    // report.
    text += "Sending:         " + DecisionText(DecideSending(true, report)) + "\n";
    Print(text);
    return report;
}

// An empty optional means that the step failed or was not reached; without settings there is never
// a report. A report that is present but an empty string means that the fetch worked and gave no
// lines.
struct CheckResult {
    std::optional<Understood> settings;
    std::optional<std::string> report;
};

CheckResult Check() {
    CheckResult result;
    try {
        result.settings = ReadAndPrintSettings();
    } catch (...) {
        PrintError(CaughtSettingsErrorMessage());
        return result;
    }
    result.report = FetchAndPrintReport();
    return result;
}

// Asks whether the report is there, not whether it has text: a fetch that gave an empty report
// passes.
bool Passed(const CheckResult& result) {
    return result.settings && result.report;
}

} // namespace

int RunCheck() {
    return Passed(Check()) ? 0 : 1;
}

int RunSendTest() {
    const CheckResult check = Check();
    if (!check.settings)
        return 1;
    // The fixed text steps in both when the fetch failed and when it gave an empty report, so the
    // message always has a body.
    const std::string body =
        check.report && !check.report->empty() ? *check.report : std::string(TestMessageBody);
    Print("Sending a test message now to " +
          EscapeControls(check.settings->recipientAddress, LineBreaks::Escaped) + ":\n");

    TIdSMTP IdSMTP1;
    TIdMessage IdMessage1;
    // Set before SendNow, so that the exchange is shown from its start, each line as it passes.
    IdSMTP1.LineObserver = [](SmtpLineDirection direction, std::string_view line) {
        Print((direction == SmtpLineDirection::Sent ? "C: " : "S: ") + EscapeControls(line) + "\n");
    };
    const MailSettings mail{MailAddress, SmtpServer, SmtpUser, SmtpPassword};
    const CycleRecord sending =
        SendNow(body, check.settings->recipientAddress, mail, IdMessage1, IdSMTP1);
    // The error and the acceptance are looked at separately: an error is printed, but accepted
    // alone chooses the closing sentence.
    if (sending.error)
        PrintError(sending.error->message);
    const bool accepted = sending.accepted;
    Print(accepted ? "The server accepted the message.\n"
                   : "The server did not accept the message.\n");
    // An accepted message is not enough: after a failed fetch the test text may be delivered and
    // the result is still 1.
    return accepted && Passed(check) ? 0 : 1;
}

} // namespace kursofon
