/*
 * Works out what the program must show after each cycle of the soak, so that a run can be held
 * against it. CycleModel::Run first plays the two downloads and then, if they gave a report
 * without an error and the clock lies in the sending window, the SMTP exchange. The commands that
 * a fault can strike go through Step, which asks ReactionAt for the server's behaviour and turns
 * it into transcript, error text and connection state. The raw data and the connection outlive a
 * cycle, so one model has to run the cycles in the order in which the program does.
 */
#include "CycleModel.h"

#include <QLocale>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace kursofon::soak {
namespace {

const std::string ClosedGracefully = "Connection Closed Gracefully.";
const std::string TimedOut = "Socket Error # 10060\nConnection timed out.";
const std::string Refused = "Socket Error # 10061\nConnection refused.";

// The sending window at millisecond resolution: from 09:30:14.400 up to 16:59:57.120.
bool InSendingWindow(const QTime& time) {
    const int ms = time.msecsSinceStartOfDay();
    // The start counts and the end does not: 09:30:14.400 and 16:59:57.119 are inside,
    // 16:59:57.120 is outside.
    return ms >= QTime(9, 30, 14, 400).msecsSinceStartOfDay() &&
           ms < QTime(16, 59, 57, 120).msecsSinceStartOfDay();
}

std::string Padded(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%06d", number);
    return text;
}

// "Tue, 15 Dec 2026 10:00:05 +0100"
std::string DateHeader(const QDateTime& clock) {
    // Minutes, with the sign printed on its own: -12600 seconds become -210, then "-0330". Without
    // std::abs the hour and minute parts would carry signs too.
    const int offset = clock.offsetFromUtc() / 60;
    const QString zone = QString("%1%2%3")
                             .arg(offset < 0 ? '-' : '+')
                             .arg(std::abs(offset) / 60, 2, 10, QChar('0'))
                             .arg(std::abs(offset) % 60, 2, 10, QChar('0'));
    return (QLocale::c().toString(clock, "ddd, d MMM yyyy HH:mm:ss") + " " + zone).toStdString();
}

// Every line, the last one too, must end in \r\n, which end + 2 steps over; "a\r\nb\r\n" gives two
// lines and no empty third.
Lines SplitLines(const std::string& text) {
    Lines lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

} // namespace

// SmtpDown stays out because it belongs to no step: Connect deals with it before the first one.
bool Fault::IsSmtp() const {
    return kind == FaultKind::SmtpDrop || kind == FaultKind::SmtpRefuse ||
           kind == FaultKind::SmtpStall || kind == FaultKind::SmtpRefuseAndHangUp;
}

std::string Fault::Name() const {
    // A new kind needs an entry here, since at() throws for a missing key.
    static const std::map<FaultKind, std::string> names = {
        {FaultKind::None, "none"},
        {FaultKind::SmtpDrop, "SMTP drop at"},
        {FaultKind::SmtpRefuse, "SMTP refusal at"},
        {FaultKind::SmtpStall, "SMTP stall at"},
        {FaultKind::SmtpRefuseAndHangUp, "SMTP refusal and hang-up at"},
        {FaultKind::SmtpDown, "SMTP server down"},
        {FaultKind::FileCut, "body cut:"},
        {FaultKind::FileNotFound, "404 page:"},
        {FaultKind::FileNoAnswer, "no answer:"},
        {FaultKind::DataServerDown, "data server down"},
    };
    const std::string& name = names.at(kind);
    return step.empty() ? name : name + " " + step;
}

std::vector<Fault> FaultRotation() {
    // Eleven steps with three kinds each give 33 faults, and the single ones below bring the total
    // to 44. A step has to be spelled as CycleModel passes it to Step, or ReactionAt never matches
    // it.
    std::vector<Fault> rotation;
    for (const char* step : {"greeting", "EHLO", "HELO", "RSET", "AUTH", "user", "password", "MAIL",
                             "RCPT", "DATA", "."})
        for (const FaultKind kind :
             {FaultKind::SmtpDrop, FaultKind::SmtpRefuse, FaultKind::SmtpStall})
            rotation.push_back({kind, step});
    rotation.push_back({FaultKind::SmtpRefuseAndHangUp, "MAIL"});
    rotation.push_back({FaultKind::SmtpRefuseAndHangUp, "."});
    rotation.push_back({FaultKind::SmtpDown});
    rotation.push_back({FaultKind::FileCut, "contracts"});
    rotation.push_back({FaultKind::FileCut, "shares"});
    rotation.push_back({FaultKind::FileNotFound, "contracts"});
    rotation.push_back({FaultKind::FileNotFound, "shares"});
    rotation.push_back({FaultKind::FileNotFound, "both"});
    rotation.push_back({FaultKind::FileNoAnswer, "contracts"});
    rotation.push_back({FaultKind::FileNoAnswer, "shares"});
    rotation.push_back({FaultKind::DataServerDown});
    return rotation;
}

std::string RefusalReply(std::string_view step) {
    // std::less<> lets find take the string_view directly. step must be one of these keys, and a
    // reply must begin with three digits and a space, because the callers cut off four characters
    // to get the text.
    static const std::map<std::string, std::string, std::less<>> replies = {
        {"greeting", "554 5.3.2 Service not available now"},
        {"EHLO", "502 5.5.1 EHLO not implemented"},
        {"HELO", "501 5.5.4 HELO refused"},
        {"RSET", "500 5.5.1 RSET not understood"},
        {"AUTH", "504 5.5.4 Mechanism not supported"},
        {"user", "501 5.5.2 Cannot decode the user name"},
        {"password", "535 5.7.8 Authentication credentials invalid"},
        {"MAIL", "550 5.7.1 Sender rejected"},
        {"RCPT", "550 5.1.1 No such user"},
        {"DATA", "554 5.5.1 No valid recipients"},
        {".", "554 5.6.0 Message rejected"},
    };
    return replies.find(step)->second;
}

// Each symbol's last line carries the cycle's number in its fourth field, which the report keeps;
// KGHM also stands, older, in the contracts file, so a missing shares file shows that line.
DayFiles FilesFor(int number, const QDate& date) {
    const std::string stamp = date.toString("yyyyMMdd").toStdString();
    const std::string n = Padded(number);
    const std::string base = "http://www.parkiet.com/dane/intra/txt/";
    return {base + "KONTRAKTY_" + stamp + ".TXT", base + "AKCJE_" + stamp + ".TXT",
            "FW20Z26,1," + stamp + ",000000,2440,10\r\n" + "KGHM,1," + stamp + "," + n +
                ",149.5,7\r\n" + "FW20Z26,1," + stamp + "," + n + ",2450,120\r\n",
            "KGHM,1," + stamp + "," + n + ",150.5,1000\r\n" + "PKOBP,1," + stamp + "," + n +
                ",60.1,5000\r\n"};
}

Expected CycleModel::Run(const CycleInput& input) {
    Expected expected;
    expected.report = Fetch(input, expected);
    // Two 404 pages leave the report empty without an error, so nothing is sent then either.
    if (!expected.box && InSendingWindow(input.clock.time()) && !expected.report.empty())
        Send(input, expected.report, expected);
    expected.rawData = rawData_;
    expected.connectionKept = connection_.open;
    return expected;
}

// Steps 1 to 10 of the cycle: the two files, the raw data and the report.
std::string CycleModel::Fetch(const CycleInput& input, Expected& expected) {
    const Fault& fault = input.fault;
    const DayFiles files = FilesFor(input.number, input.clock.date());
    const std::string n = Padded(input.number);
    auto fails = [&](std::string_view file) {
        return (fault.kind == FaultKind::FileCut || fault.kind == FaultKind::FileNoAnswer) &&
               fault.step == file;
    };
    auto missing = [&](std::string_view file) {
        return fault.kind == FaultKind::FileNotFound &&
               (fault.step == file || fault.step == "both");
    };
    auto failure = [&](const std::string& address) {
        expected.faultReached = true;
        const char* verb = fault.kind == FaultKind::FileCut ? "read" : "open";
        expected.box = "Cannot " + std::string(verb) + " URL " + address + ".";
        return std::string();
    };

    if (fault.kind == FaultKind::DataServerDown) {
        // No request is recorded, as nothing is there to receive it.
        expected.faultReached = true;
        expected.box = "Cannot open URL " + files.contractsAddress + ".";
        return {};
    }
    expected.requests.push_back(files.contractsAddress);
    if (fails("contracts"))
        return failure(files.contractsAddress);
    // A failed contracts download returns before this line, so the raw data of the previous cycle
    // stays; a failed shares download leaves this cycle's contracts alone in it.
    rawData_ = missing("contracts") ? NotFoundPage : files.contracts;
    expected.requests.push_back(files.sharesAddress);
    if (fails("shares"))
        return failure(files.sharesAddress);
    rawData_ += missing("shares") ? NotFoundPage : files.shares;
    expected.faultReached = expected.faultReached || missing("contracts") || missing("shares");

    // The last line of a symbol in the raw data wins: FW20Z26 shows 2450, not 2440, and KGHM shows
    // 150.5 from the shares, which come after the contracts with their 149.5.
    std::string report;
    if (!missing("contracts"))
        report += "FW20Z26," + n + ",2450\r\n";
    if (!missing("shares"))
        report += "KGHM," + n + ",150.5\r\nPKOBP," + n + ",60.1\r\n";
    else if (!missing("contracts"))
        report += "KGHM," + n + ",149.5\r\n";
    return report;
}

// The sending step: connecting when no connection is open, then RSET, AUTH LOGIN when due, the
// envelope, the message and QUIT.
void CycleModel::Send(const CycleInput& input, const std::string& report, Expected& expected) {
    const Fault& fault = input.fault;
    // A connection kept from an earlier cycle skips the greeting, EHLO and HELO, so a fault at one
    // of these is not reached and faultReached stays false.
    if (!connection_.open && !Connect(input, expected))
        return;
    if (connection_.peerGone) {
        expected.transcript.push_back("RSET"); // written fine, but the answer is the close
        Close(expected);
        expected.box = ClosedGracefully;
        return;
    }
    if (!Step("RSET", "RSET", fault, expected))
        return;
    // Login is due only if EHLO was accepted; after the fallback to HELO the mail goes without it.
    // authenticated is set once all three steps pass, so a kept connection logs in again after a
    // refused password but not after a refused MAIL.
    if (connection_.loginAnnounced && !connection_.authenticated) {
        if (!Step("AUTH", "AUTH LOGIN", fault, expected) ||
            !Step("user", UserBase64, fault, expected) ||
            !Step("password", PasswordBase64, fault, expected))
            return;
        connection_.authenticated = true;
    }
    if (!Step("MAIL", "MAIL FROM:<" + FromAddress + ">", fault, expected) ||
        !Step("RCPT", "RCPT TO:<" + Recipient + ">", fault, expected) ||
        !Step("DATA", "DATA", fault, expected))
        return;
    // The message goes out in one piece after DATA, with no reply until the dot, so its lines
    // bypass Step. They stay in the transcript even when the dot is refused. The empty line parts
    // the headers from the report.
    const Lines text = Lines{"From: " + FromAddress,
                             "Subject: DIV20IR",
                             "To: " + Recipient,
                             "Sender: " + FromAddress,
                             "Date: " + DateHeader(input.clock),
                             ""};
    expected.transcript.insert(expected.transcript.end(), text.begin(), text.end());
    for (const std::string& line : SplitLines(report))
        expected.transcript.push_back(line);
    if (!Step(".", ".", fault, expected))
        return;
    // Success closes the connection, so one that is still open after Send comes from a refusal at
    // AUTH or a later step.
    expected.sent = true;
    expected.transcript.push_back("QUIT");
    Close(expected);
}

bool CycleModel::Connect(const CycleInput& input, Expected& expected) {
    const Fault& fault = input.fault;
    if (fault.kind == FaultKind::SmtpDown) {
        expected.faultReached = true;
        expected.box = Refused;
        return false;
    }
    expected.transcript.push_back("<connect>");
    connection_ = {.open = true};
    // A refusal while connecting makes the client say QUIT and close.
    auto refused = [&](std::string_view step) {
        expected.transcript.push_back("QUIT");
        Close(expected);
        expected.box = RefusalReply(step).substr(4) + "\n";
        return false;
    };
    // The server speaks first, so there is no line to record. Step closes the connection itself on
    // a drop or a stall; if it is still open, the step was refused.
    if (!Step("greeting", "", fault, expected))
        return connection_.open ? refused("greeting") : false;
    if (Step("EHLO", "EHLO " + host_, fault, expected)) {
        connection_.loginAnnounced = true;
        return true;
    }
    if (!connection_.open)
        return false;
    expected.box.reset(); // a refused EHLO is no error: HELO follows
    if (!Step("HELO", "HELO " + host_, fault, expected))
        return connection_.open ? refused("HELO") : false;
    return true;
}

// One command and its reply; false when the cycle ends there. A refusal leaves the connection
// open (the connect steps close it themselves), except that RSET's reply is never examined.
bool CycleModel::Step(std::string_view step, std::string line, const Fault& fault,
                      Expected& expected) {
    if (!line.empty())
        expected.transcript.push_back(std::move(line));
    switch (ReactionAt(step, fault, expected)) {
    case Reaction::Answer:
        return true;
    case Reaction::Drop:
        Close(expected);
        expected.box = ClosedGracefully;
        return false;
    case Reaction::Stall:
        Close(expected);
        expected.box = TimedOut;
        return false;
    case Reaction::RefuseAndHangUp:
        // open stays true, because the client has not noticed yet; the next Send finds out after
        // its RSET.
        connection_.peerGone = true;
        [[fallthrough]];
    case Reaction::Refuse:
        if (step == "RSET")
            return true;
        // Drops the code: "550 5.1.1 No such user" becomes "5.1.1 No such user" and a line break.
        expected.box = RefusalReply(step).substr(4) + "\n";
        return false;
    }
    return false;
}

// For a stall at HELO, EHLO gets Refuse while faultReached stays false, and HELO then gets Stall
// and sets it: the refused EHLO merely opens the way.
CycleModel::Reaction CycleModel::ReactionAt(std::string_view step, const Fault& fault,
                                            Expected& expected) const {
    // A HELO fault needs EHLO refused first, or HELO is never sent.
    if (step == "EHLO" && fault.step == "HELO" && fault.IsSmtp())
        return Reaction::Refuse;
    if (!fault.IsSmtp() || fault.step != step)
        return Reaction::Answer;
    expected.faultReached = true;
    switch (fault.kind) {
    case FaultKind::SmtpDrop:
        return Reaction::Drop;
    case FaultKind::SmtpStall:
        return Reaction::Stall;
    case FaultKind::SmtpRefuseAndHangUp:
        return Reaction::RefuseAndHangUp;
    default:
        return Reaction::Refuse;
    }
}

void CycleModel::Close(Expected& expected) {
    expected.transcript.push_back("<close>");
    // Clears all four flags, so the next cycle that sends has to connect, greet and log in from
    // the start.
    connection_ = {};
}

} // namespace kursofon::soak
