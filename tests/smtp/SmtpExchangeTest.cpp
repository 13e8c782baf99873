// Whole exchanges with a scripted server, driven through the poll cycle. Each row is data: the
// replies the server gives in place of its usual ones, what each cycle ends with, the commands the
// server records (the protocol) once the client has gone, and the message as sent after DATA,
// written once and checked wherever the protocol sends it.
#include "cycle/CycleRig.h"
#include "support/CrowdedEhloReply.h"
#include "support/LoopbackPorts.h"
#include "support/StopSoon.h"

#include <chrono>
#include <cstdint>

namespace kursofon::test {
namespace {

using Reply = ScriptedSmtpServer::Reply;

// What RunCycle returns for a cycle that sent. It must stay above Sent, which is built from it
// when the program starts: constants of one source file are initialised in the order they are
// written.
const QString Caption = "Last SMS at 09:45:00";

class SmtpExchange : public DispatchTest {};

// A reply the server gives in place of its usual one: to the next occurrence of the step
// ("greeting", the command's verb, "user", "password", "."), or always.
enum Occurrence { Next, Always };
// With Next, the first cycle meets the odd reply and a later one gets the usual replies again,
// which is how many rows show recovery. Always suits a server that is different throughout, such
// as one that refuses EHLO.
struct Inject {
    std::string step;
    Reply reply;
    Occurrence occurrence = Next;
};

// One cycle: how it ends ("sent: <caption>", or the error's class, with the reply code of a
// refusal, and message), whether the client stays connected after it, and its read timeout.
constexpr bool Connected = true;
constexpr bool Closed = false;
// A cycle that sends ends with QUIT and a close, so {Sent} alone describes it. Connected has to be
// written out for a refusal after which the client keeps its connection.
struct Cycle {
    std::string outcome;
    bool connected = Closed;
    // In milliseconds. The default is long enough not to matter where the server answers; rows
    // that wait for a timeout set 200 or 300 so that the test stays quick.
    int readTimeout = 10000;
};
// OutcomeOf writes a successful cycle in this same form, so the two must change together.
const std::string Sent = "sent: " + Caption.toStdString();

// The protocol is written with %HOST for this machine's name in EHLO and HELO; "<message>" stands
// for the message's lines and the "." ending it, and "..." for any lines, where the order of two
// events is a race. The server line and the port may name %PORT, the scripted server's port, and
// %REFUSED, one where connections are refused. Each cycle sends report, which goes as body.
struct Exchange {
    // The defaults describe an ordinary exchange, and a row names only what differs. Designated
    // initialisers must follow the order of the members, so moving a member here means reordering
    // the rows that name it.
    std::string name;
    std::string server = "127.0.0.1";
    std::string port = "%PORT";
    std::string user = "trader";
    std::string password = "s3cret!";
    // The cap on a whole reply, where the limit of 16384 characters is on one line. Rows with
    // SIZE_MAX lift the cap to show that the read timeout alone still ends a reply that never
    // finishes.
    std::size_t maxReplyLength = MaxReplyLength;
    std::vector<Inject> replies = {};
    // The report and body go together: body is the report split at its line ends, with a leading
    // dot doubled. A row that changes one must change the other, as ".5,1,2310" in the report is
    // "..5,1,2310" in the body.
    std::string report = Report;
    Lines body = ReportLines;
    // Run in order through one client, so a later cycle starts from the connection the earlier one
    // left, open or closed.
    std::vector<Cycle> cycles = {};
    // Covers all the cycles of the row in one list. A second "<connect>" means that a cycle
    // connected anew; its absence in a row of two cycles means that the connection was reused.
    Lines protocol = {};
};

// clang-format off
const std::vector<Exchange> Exchanges = {
    {.name = "two cycles in a row each connect, authenticate, send and close",
     .cycles = {{Sent}, {Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>",
                  "<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "AUTH PLAIN LOGIN: authenticates",
     .replies = {{"EHLO", {"250-fake.test\r\n250-AUTH PLAIN LOGIN\r\n250 HELP"}, Always},
                 {"MAIL", {"250 OK"}, Always}},
     .cycles = {{Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "the old AUTH= form: authenticates",
     .replies = {{"EHLO", {"250-fake.test\r\n250-AUTH=LOGIN\r\n250 HELP"}, Always},
                 {"MAIL", {"250 OK"}, Always}},
     .cycles = {{Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "AUTH PLAIN only: no AUTH LOGIN, and the refusal leaves the connection open",
     .replies = {{"EHLO", {"250-fake.test\r\n250 AUTH PLAIN"}, Always},
                 {"MAIL", {"530 5.7.0 Authentication required"}, Always}},
     .cycles = {{"EIdReplyRFCError 530: 5.7.0 Authentication required\n", Connected}},
     .protocol = {"<connect>", "EHLO %HOST", "RSET", "MAIL FROM:<kursofon@example.com>",
                  "<close>"}},
    {.name = "EHLO refused: HELO, and no AUTH",
     .replies = {{"EHLO", {"500 5.5.1 Unrecognized command"}, Always},
                 {"MAIL", {"250 OK"}, Always}},
     .cycles = {{Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "HELO %HOST", "RSET",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "refused recipient keeps the connection: the next cycle sends over it without AUTH",
     .replies = {{"RCPT", {"550 5.1.1 <486011002003@text.plusgsm.pl>: no such user"}}},
     .cycles = {{"EIdReplyRFCError 550: 5.1.1 <486011002003@text.plusgsm.pl>: no such user\n", Connected},
                {Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "RSET", "MAIL FROM:<kursofon@example.com>",
                  "RCPT TO:<486011002003@text.plusgsm.pl>", "DATA", "<message>", "QUIT",
                  "<close>"}},
    {.name = "a connection left open is dropped without QUIT when the client goes",
     .replies = {{"RCPT", {"550 no such user"}}},
     .cycles = {{"EIdReplyRFCError 550: no such user\n", Connected}},
     .protocol = {"<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "<close>"}},
    {.name = "the server dropping a kept connection is found by the next cycle, and the one after connects anew",
     .replies = {{"RCPT", {"550 5.1.1 no such user", true}}},
     .cycles = {{"EIdReplyRFCError 550: 5.1.1 no such user\n", Connected},
                {"EIdConnClosedGracefully: Connection Closed Gracefully."},
                {Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "RSET", "<close>",
                  "<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "greeting 554: QUIT, close, and the next cycle connects anew",
     .replies = {{"greeting", {"554 5.7.1 No SMTP service here"}}},
     .cycles = {{"EIdReplyRFCError 554: 5.7.1 No SMTP service here\n"}, {Sent}},
     .protocol = {"<connect>", "QUIT", "<close>",
                  "<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "greeting of several lines",
     .replies = {{"greeting", {"421-busy\r\n421 try later"}}},
     .cycles = {{"EIdReplyRFCError 421: busy\n    try later\n"}, {Sent}},
     .protocol = {"<connect>", "QUIT", "<close>",
                  "<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "greeting too long",
     .replies = {{"greeting", {"220 " + std::string(16381, 'x')}}},
     .cycles = {{"EIdReadLnMaxLineLengthExceeded: Max line length exceeded."}, {Sent}},
     .protocol = {"<connect>", "QUIT", "<close>",
                  "<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "STARTTLS offered, then refused",
     .replies = {{"EHLO", {"250-fake.test\r\n250-STARTTLS\r\n250 AUTH LOGIN"}},
                 {"STARTTLS", {"454 4.7.0 TLS not available"}}},
     .cycles = {{"EIdReplyRFCError 454: 4.7.0 TLS not available\n"}, {Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "STARTTLS", "QUIT", "<close>",
                  "<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "EHLO and HELO refused",
     .replies = {{"EHLO", {"502 not here"}}, {"HELO", {"550 go away"}}},
     .cycles = {{"EIdReplyRFCError 550: go away\n"}, {Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "HELO %HOST", "QUIT", "<close>",
                  "<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "reply lines up to the limit (16384 characters) are read",
     .replies = {{"greeting", {"220 " + std::string(16380, 'x')}},
                 {"MAIL", {"250-" + std::string(16380, 'y') + "\r\n250 OK"}}},
     .cycles = {{Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "an over-long reply line ends the connection, after QUIT: the rest of that reply would answer the next command",
     .replies = {{"RCPT", {"250 " + std::string(20000, 'x')}}},
     .cycles = {{"EIdReadLnMaxLineLengthExceeded: Max line length exceeded."}, {Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "QUIT", "<close>",
                  "<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "continuation lines without end",
     .replies = {{"EHLO", {"250-fake.test", false, "250-x\r\n"}}},
     .cycles = {{"EIdReplyTooLong: Max reply length exceeded."}, {Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "...", "<close>",
                  "<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "empty lines without end",
     .replies = {{"MAIL", {"", false, "\r\n"}}},
     .cycles = {{"EIdReplyTooLong: Max reply length exceeded."}, {Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "...", "<close>",
                  "<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "empty lines, no cap",
     .maxReplyLength = SIZE_MAX,
     .replies = {{"MAIL", {"", false, "\r\n"}}},
     .cycles = {{"EIdSocketError: Socket Error # 10060\nConnection timed out.", Closed, 300},
                {Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "<close>",
                  "<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "blank lines, no cap",
     .maxReplyLength = SIZE_MAX,
     .replies = {{"RSET", {"", false, " \t \r\n"}}},
     .cycles = {{"EIdSocketError: Socket Error # 10060\nConnection timed out.", Closed, 300},
                {Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "RSET", "<close>",
                  "<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "continuation lines after the first, no cap",
     .maxReplyLength = SIZE_MAX,
     .replies = {{"EHLO", {"250-fake.test", false, "\r\n"}}},
     .cycles = {{"EIdSocketError: Socket Error # 10060\nConnection timed out.", Closed, 300},
                {Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "<close>",
                  "<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "a silent server times out",
     .replies = {{"greeting", {""}}},
     .cycles = {{"EIdSocketError: Socket Error # 10060\nConnection timed out.", Closed, 200}},
     .protocol = {"<connect>", "<close>"}},
    // An empty password is taken from elsewhere when the server asks for the login
    // (SendingPasswordTest); the client given none sends an empty line (PasswordAtLoginTest).
    {.name = "an empty user goes as an empty line",
     .user = "",
     .cycles = {{Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "report .5,1,2310\\r\\n..\\r\\n.\\r\\nA.\\r\\n: the body is split into lines and leading dots are doubled",
     .report = ".5,1,2310\r\n..\r\n.\r\nA.\r\n",
     .body = {"..5,1,2310", "...", "..", "A."},
     .cycles = {{Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "report \\r\\n: the body is split into lines and leading dots are doubled",
     .report = "\r\n",
     .body = {""},
     .cycles = {{Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "report a\\r\\n\\r\\nb\\r\\n: the body is split into lines and leading dots are doubled",
     .report = "a\r\n\r\nb\r\n",
     .body = {"a", "", "b"},
     .cycles = {{Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "the RSET reply is not examined and the recipient may be forwarded",
     .replies = {{"RSET", {"502 5.5.1 RSET not implemented"}, Always},
                 {"RCPT", {"251 User not local; will forward"}, Always}},
     .cycles = {{Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "the server line names its own port: 127.0.0.1",
     .server = "127.0.0.1:%PORT",
     .port = "25", // as the program leaves it
     .cycles = {{Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "the server line names its own port: localhost",
     .server = "localhost:%PORT",
     .port = "25", // as the program leaves it
     .cycles = {{Sent}},
     .protocol = {"<connect>", "EHLO %HOST", "RSET", "AUTH LOGIN", "dHJhZGVy", "czNjcmV0IQ==",
                  "MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>",
                  "DATA", "<message>", "QUIT", "<close>"}},
    {.name = "network failure: server 127.0.0.1:%REFUSED",
     .server = "127.0.0.1:%REFUSED",
     .cycles = {{"EIdSocketError: Socket Error # 10061\nConnection refused."}},
     .protocol = {}},
    {.name = "network failure: server kursofon-test.invalid",
     .server = "kursofon-test.invalid",
     .cycles = {{"EIdSocketError: Socket Error # 11001\nHost not found."}},
     .protocol = {}},
    {.name = "network failure: server empty",
     .server = "",
     .cycles = {{"EIdSocketError: Socket Error # 11001\nHost not found."}},
     .protocol = {}},
};
// clang-format on

std::string Substituted(std::string text, const std::string& name, const std::string& value) {
    for (auto at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    // A text without the name comes back as it was, so the protocol's plain lines can pass through
    // here too.
    return text;
}

// A newline ends a line rather than separating two: "a\nb\n" gives "a" and "b" with no empty third
// line, and an empty text gives no lines. Empty lines in the middle are kept.
Lines LinesOf(const std::string& text) {
    Lines lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        // Without a further newline, end is npos and the length comes out far too large; substr
        // cuts it at the end of the text, so an unended last line is still taken whole.
        lines.push_back(text.substr(at, end - at));
        // Going to text.size() ends the loop. Adding 1 to npos would wrap round to 0 and start
        // again from the first line.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The protocol with the message in place of each "<message>".
Lines Expanded(const Lines& protocol, const Lines& body) {
    // Only a line that is exactly "<message>" is replaced. The placeholders and "..." stay for the
    // later steps: the caller substitutes the names, and Matches reads the dots.
    Lines lines;
    for (const std::string& line : protocol) {
        if (line == "<message>") {
            const Lines message = Message(body);
            lines.insert(lines.end(), message.begin(), message.end());
        } else {
            lines.push_back(line);
        }
    }
    return lines;
}

// Whether lines match pattern, where a "..." line stands for any run of lines.
bool Matches(const Lines& lines, std::size_t line, const Lines& pattern, std::size_t at) {
    // With the pattern used up, the lines must be used up as well, so a command that the server
    // recorded beyond the expected ones fails the row.
    if (at == pattern.size())
        return line == lines.size();
    if (pattern[at] == "...") {
        // Tries the shortest run first, beginning with none at all, and the bound includes
        // lines.size() so that a run may reach the end. For lines A, X, B and pattern A, "...", B,
        // the skip to X fails and the skip to B succeeds.
        for (std::size_t skip = line; skip <= lines.size(); ++skip)
            if (Matches(lines, skip, pattern, at + 1))
                return true;
        return false;
    }
    // The length is checked before the line is read, as the pattern may be longer than the
    // transcript. Each match moves one step on in both, so the depth of the recursion follows the
    // length of the pattern.
    return line < lines.size() && lines[line] == pattern[at] &&
           Matches(lines, line + 1, pattern, at + 1);
}

// How a cycle ended, written as the rows expect it.
template <typename Run> std::string OutcomeOf(Run&& run) {
    // Turning the result and the errors into one string lets a row hold either, and a mismatch
    // prints what really happened. The handlers are tried from the top, so the general Exception
    // has to stay last or it would take the errors derived from it.
    try {
        const std::optional<QString> caption = run();
        // No row expects "not sent", so a cycle that returns without a caption and without an
        // error fails the comparison.
        return caption ? "sent: " + caption->toStdString() : "not sent";
    } catch (const EIdReplyRFCError& error) {
        // The reply code is not part of the message, so it is added here. The message keeps the
        // newline after its last line, which is why the rows' texts for refusals end with one.
        return "EIdReplyRFCError " + std::to_string(error.ErrorCode()) + ": " + error.Message();
    } catch (const EIdSocketError& error) {
        return "EIdSocketError: " + error.Message();
    } catch (const EIdConnClosedGracefully& error) {
        return "EIdConnClosedGracefully: " + error.Message();
    } catch (const EIdReadLnMaxLineLengthExceeded& error) {
        return "EIdReadLnMaxLineLengthExceeded: " + error.Message();
    } catch (const EIdReplyTooLong& error) {
        return "EIdReplyTooLong: " + error.Message();
    } catch (const Exception& error) {
        // No row expects this prefix either. An error of another class thus fails its row, with
        // its text in the report, and the remaining rows still run.
        return "Exception: " + error.Message();
    }
}

} // namespace

// For each row, a new server is given its replies, the row's cycles run through one client, and
// the client goes. Only then is the transcript compared with the protocol, since the last
// "<close>" may come from the client's destruction.
TEST_F(SmtpExchange, ExchangesGoAsWrittenOut) {
    for (const Exchange& exchange : Exchanges) {
        SCOPED_TRACE(exchange.name);
        // Kept for the whole row, so the port that %REFUSED names goes on refusing while the
        // cycles run.
        const LoopbackPort refusing(LoopbackPort::Kind::Refusing);
        ScriptedSmtpServer server;
        // Holds references to the server and the refusing port, so both must exist before it is
        // called. The ports are known only now, which is why the rows carry placeholders instead
        // of numbers.
        const auto substituted = [&](const std::string& text) {
            return Substituted(Substituted(Substituted(text, "%HOST", LocalHostName()), "%PORT",
                                           std::to_string(server.Port())),
                               "%REFUSED", std::to_string(refusing.Port()));
        };
        // The replies must be in place before the first cycle, because the greeting goes out as
        // soon as the client connects. Replies for different steps do not depend on their order
        // here.
        for (const Inject& inject : exchange.replies)
            (inject.occurrence == Always ? server.SetReply(inject.step, inject.reply)
                                         : server.QueueReply(inject.step, inject.reply));
        // The settings are shared with the cycle rather than passed to it. All three are set for
        // each row, so an empty user or another server does not carry over into the next one.
        SmtpServer = substituted(exchange.server);
        SmtpUser = exchange.user;
        SmtpPassword = exchange.password;
        {
            // The day's data and the message are shared by the cycles of a row as well, so a
            // second cycle also shows that the first left them fit for use.
            TradingDayData data;
            TIdMessage IdMessage1;
            TIdSMTP IdSMTP1; // goes, as the window's, before the transcript is read
            // The placeholder must be replaced before the text is read as a number. Rows that
            // leave 25 here put the real port in the server line, and they pass only if that one
            // wins over the client's.
            IdSMTP1.Port = static_cast<std::uint16_t>(std::stoi(substituted(exchange.port)));
            // Set before the first cycle, as the cap must already hold when the greeting is read.
            IdSMTP1.MaxReplyLength = exchange.maxReplyLength;
            for (const Cycle& cycle : exchange.cycles) {
                // Set before each cycle, since the client keeps it: a first cycle that times out
                // after 300 ms is followed by one that needs the usual 10000.
                IdSMTP1.ReadTimeout = cycle.readTimeout;
                EXPECT_EQ(
                    OutcomeOf([&] { return RunCycle(data, IdMessage1, IdSMTP1, exchange.report); }),
                    cycle.outcome);
                // The outcome alone cannot tell this: a 550 to RCPT keeps the connection, while a
                // 554 greeting closes it, and both end as EIdReplyRFCError.
                EXPECT_EQ(IdSMTP1.Connected(), cycle.connected);
            }
        }
        // Taken after the block above has destroyed the client. A connection left open by a
        // refusal is closed only there, and without that there would be no final "<close>" to wait
        // for.
        const Lines transcript = server.TranscriptOnceClosed();
        Lines expected;
        // The message is put in first and the names are replaced afterwards, line by line. The
        // result has one entry per recorded line, except where "..." stands for a run.
        for (const std::string& line : Expanded(exchange.protocol, exchange.body))
            expected.push_back(substituted(line));
        // Matches gives only yes or no, so both lists are printed on failure; otherwise a failed
        // row would not show where they part.
        EXPECT_TRUE(Matches(transcript, 0, expected, 0))
            << testing::PrintToString(transcript) << "\nexpected:\n"
            << testing::PrintToString(expected);
    }
}

// Two cycles go through the same message, so what the first one left in it would be there when the
// second fills it. The fields are looked at after the second send.
TEST_F(SmtpExchange, EachSendLeavesTheMessageEmpty) {
    Rig rig;
    EXPECT_EQ(rig.Cycle(), Caption);
    EXPECT_EQ(rig.Cycle(), Caption);
    EXPECT_TRUE(rig.IdMessage1.Recipients.empty());
    EXPECT_TRUE(rig.IdMessage1.Body.empty());
    EXPECT_EQ(rig.IdMessage1.From.Address, "");
    EXPECT_EQ(rig.IdMessage1.Subject, "");
}

// Covers the wait for the connection itself, before there is a greeting to read. It has a limit of
// its own, apart from the read timeout.
TEST_F(SmtpExchange, UnansweredConnectionRequestTimesOut) {
    // A listener whose queue is full drops further connection requests unanswered.
    const LoopbackPort silent(LoopbackPort::Kind::Silent);
    TradingDayData data;
    TIdMessage IdMessage1;
    TIdSMTP IdSMTP1;
    IdSMTP1.Port = silent.Port();
    // Only this limit is shortened. The read timeout is left as the client has it, so the test
    // shows that connecting does not depend on it.
    IdSMTP1.ConnectTimeout = 200;
    try {
        RunCycle(data, IdMessage1, IdSMTP1);
        ADD_FAILURE() << "the cycle did not fail";
    } catch (const EIdSocketError& error) {
        // A connection timeout is reported with the same number and text as a read timeout, so the
        // message does not tell the two apart.
        EXPECT_EQ(error.Message(), "Socket Error # 10060\nConnection timed out.");
    }
    EXPECT_FALSE(IdSMTP1.Connected());
}

// Fails the cycle at different steps, before and after the password has been sent, and searches
// each error's text for it.
TEST_F(SmtpExchange, PasswordAppearsInNoErrorMessage) {
    SmtpPassword = "Pa55-word:secret";
    // AUTH LOGIN sends the password encoded, so an error that quoted the client's line would hold
    // this form and the search for the plain text would miss it. It must be changed along with the
    // password above.
    const std::string encoded = "UGE1NS13b3JkOnNlY3JldA==";
    struct Row {
        std::string name;
        std::string step;
        Reply reply;
    };
    // The replies show three ways to fail: a refusal with a code, an empty reply with true, where
    // the server hangs up, and an empty reply alone, where it stays silent until the read timeout.
    const std::vector<Row> rows = {
        {"password refused", "password", {"535 5.7.8 Authentication credentials invalid"}},
        {"hang-up after the password", "password", {"", true}},
        {"no answer to the password", "password", {""}},
        {"sender refused", "MAIL", {"550 5.7.1 Sender rejected"}},
        {"user refused", "user", {"501 5.5.2 Cannot decode"}},
        {"message refused", ".", {"554 5.6.0 Message rejected"}},
        {"greeting refused", "greeting", {"554 No"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        // Keeps the row with the silent server short; the others do not wait for it.
        rig.IdSMTP1.ReadTimeout = 300;
        rig.server.QueueReply(row.step, row.reply);
        const std::string error = rig.FailingCycle();
        // Checked first because an empty text would pass the three searches below without proving
        // anything.
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find(SmtpPassword.View()), std::string::npos) << error;
        EXPECT_EQ(error.find(encoded), std::string::npos) << error;
        // This is the part of the password after its colon. Searching for it alone catches a
        // message that holds only a piece, which the search for the whole would let through.
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
}

// Compares three views of one exchange: the lines the observer was told were sent, those it was
// told were received, and what the server recorded.
TEST_F(SmtpExchange, ObserverSeesEveryLineWithTheCredentialsMasked) {
    Rig rig;
    Lines sent, received;
    // The observer gets a view of the line, and emplace_back makes a string of its own from it, so
    // the lists can be compared after the cycle is over.
    rig.IdSMTP1.LineObserver = [&](SmtpLineDirection direction, std::string_view line) {
        (direction == SmtpLineDirection::Sent ? sent : received).emplace_back(line);
    };
    // The second line starts with a dot to show which form is observed: ".hidden" is expected as
    // "..hidden", the text as it goes over the wire.
    EXPECT_EQ(rig.Cycle("FW20H26,1,2310,2315\r\n.hidden\r\n"), Caption);

    // What the server received, in order, but for the credentials.
    const Lines body = {"FW20H26,1,2310,2315", "..hidden"};
    // The AUTH LOGIN line itself stays readable, and only the two answers after it are masked.
    // "<connect>" and "<close>" are missing because they are events that the server notes, not
    // lines that the client sends.
    const Lines expectedSent = Lines{"EHLO " + LocalHostName(), "RSET"} + Login("***", "***") +
                               Envelope() + Data(body) + Lines{"QUIT"};
    EXPECT_EQ(sent, expectedSent);
    // A reply of several lines is seen line by line, codes included, as the three for EHLO show.
    // The list ends with the answer to the message: QUIT is sent, but no reply to it reaches the
    // observer.
    EXPECT_EQ(received, LinesOf(R"(220 fake.test ESMTP ready
250-fake.test greets you
250-AUTH PLAIN LOGIN
250 8BITMIME
250 Reset OK
334 VXNlcm5hbWU6
334 UGFzc3dvcmQ6
235 Authentication succeeded
250 Sender OK
250 Recipient OK
354 Enter message, ending with "." on a line by itself
250 Message accepted
)"));
    // The real credentials must still have reached the server. Masking changes only what the
    // observer is shown, never what is sent.
    EXPECT_EQ(rig.server.TranscriptOnceClosed(),
              Connecting() + Lines{"RSET"} + Login() + Envelope() + Data(body) + Quitting());
}

// A megabyte of mechanism names in the EHLO reply, within the reply caps: read in a moment, where
// looking each name up in the list of those before it took minutes.
TEST_F(SmtpExchange, EhloReplyCrowdedWithMechanismsDoesNotHoldTheExchangeUp) {
    Rig rig;
    // Replaces the usual EHLO reply, so the login depends on LOGIN being found among the crowd of
    // names.
    rig.server.SetReply("EHLO", {CrowdedEhloReply()});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.Cycle(), Caption);
    // The bound is wide on purpose. It has to tell a moment from minutes, and a tight one would
    // fail on a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // The full list of commands shows that the long reply was understood as well as read quickly:
    // the exchange goes on as with an ordinary server.
    EXPECT_EQ(rig.server.TranscriptOnceClosed(), SuccessfulCycle());
}

// The program is asked to stop while the server keeps it waiting for a reply (a minute each):
// the cycle ends at once, and the connection is dropped without QUIT, as on closing the window.
TEST_F(SmtpExchange, StopRequestDropsTheConnectionAtOnceWithoutQuit) {
    struct Row {
        std::string silentStep;
        Lines transcript;
    };
    // The three steps lie before the first command, before the login and after it. Each list ends
    // with "<close>" right after the command left unanswered, or right after "<connect>" where the
    // greeting is missing.
    const std::vector<Row> rows = {
        {"greeting", {"<connect>", "<close>"}},
        {"EHLO", Connecting() + Lines{"<close>"}},
        {"RCPT", Connecting() + Lines{"RSET"} + Login() + Envelope() + Lines{"<close>"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.silentStep);
        Rig rig;
        // A minute is far above the two seconds allowed below, so a cycle that ends in time cannot
        // have ended by its read timeout.
        rig.IdSMTP1.ReadTimeout = 60000;
        rig.server.QueueReply(row.silentStep, {""});
        const auto start = std::chrono::steady_clock::now();
        {
            // Must exist before the cycle starts, because the cycle holds this thread until it
            // ends. The braces end its life before the checks below and before the next row
            // begins.
            const StopSoon stop;
            EXPECT_THROW(rig.Cycle(), ECutShort);
        }
        // Counted from before the stop was arranged, so the two seconds include the wait until the
        // request is made.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_FALSE(rig.IdSMTP1.Connected());
        EXPECT_EQ(rig.server.TranscriptOnceClosed(), row.transcript);
    }
}

// A server that answers every step slowly, each reply well within the read timeout: the send as a
// whole still ends at its own limit, wherever in the exchange that falls, and the connection goes.
TEST_F(SmtpExchange, SlowServerCannotHoldTheSendPastItsOverallLimit) {
    // The read timeout starts anew for each reply, so it alone would never end this exchange. With
    // ten replies at 300 ms each, the whole would take about 3 seconds.
    Rig rig;
    rig.IdSMTP1.ReadTimeout = 10000;
    // At 300 ms a step, three steps take 900 ms and the fourth would end at 1200, so the limit of
    // 1000 falls while a reply is awaited.
    rig.IdSMTP1.ExchangeTimeout = 1000;
    rig.server.SlowDown(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    try {
        rig.Cycle();
        ADD_FAILURE() << "the send did not end at its limit";
    } catch (const EIdSocketError& error) {
        // The same error as for a single late reply, so a caller handles both in one way.
        EXPECT_EQ(error.Message(), "Socket Error # 10060\nConnection timed out.");
    }
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the send was not given up early, with 100 ms allowed for timing.
    // The upper one lies well below the 3 seconds of a full exchange, so running on to the end
    // would fail.
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::milliseconds(1800));
    EXPECT_FALSE(rig.IdSMTP1.Connected());
}

// The message's end goes out with its text: a client that wrote the lone "." apart would, with
// Nagle's algorithm, hold it back until the server acknowledged the text, which a server that
// delays its acknowledgements does only after some 40 ms.
TEST_F(SmtpExchange, MessageEndIsNotHeldBack) {
    Rig rig;
    // Whether two writes arrive together depends on timing, so one good send would prove little.
    // Each of the five uses a connection of its own, as a successful cycle closes it.
    for (int send = 0; send < 5; ++send)
        EXPECT_EQ(rig.Cycle(), Caption);
    // One flag is expected for each message, so the comparison also fails if the server noted
    // fewer or more than five.
    EXPECT_EQ(rig.server.EndsReadWithTheirText(), std::vector<bool>(5, true));
}

} // namespace kursofon::test
