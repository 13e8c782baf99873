#pragma once

#include <QDateTime>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kursofon::soak {

using Lines = std::vector<std::string>;

// What goes wrong in a cycle. The SMTP faults name the step of the exchange as the scripted server
// does ("greeting", "EHLO", "HELO", "RSET", "AUTH", "user", "password", "MAIL", "RCPT", "DATA",
// "."); the file faults name "contracts", "shares" or "both".
enum class FaultKind {
    None,
    SmtpDrop,            // the server hangs up instead of answering the step
    SmtpRefuse,          // the server refuses the step (for HELO: EHLO and HELO both refused)
    SmtpStall,           // the server says nothing at the step, past the client's time-out
    SmtpRefuseAndHangUp, // refuses the step, then hangs up while the client keeps the connection
    SmtpDown,            // nothing listens on the mail server's port
    FileCut,             // the body breaks off halfway
    FileNotFound,        // a 404 page stands in for the file
    FileNoAnswer,        // the connection closes as soon as the request has been read
    DataServerDown,      // nothing listens where the proxy should be
};

struct Fault {
    FaultKind kind = FaultKind::None;
    std::string step{};

    bool IsSmtp() const;
    std::string Name() const;
};

// Every fault once, in the order the soak injects them.
std::vector<Fault> FaultRotation();

// The reply a server gives when it refuses step.
std::string RefusalReply(std::string_view step);

// The data server's two files for cycle number (each cycle's lines carry its number).
struct DayFiles {
    std::string contractsAddress, sharesAddress;
    std::string contracts, shares;
};
DayFiles FilesFor(int number, const QDate& date);
inline const std::string NotFoundPage = "<html><body><h1>404 Not Found</h1></body></html>\r\n";

// The settings the soak runs with.
inline const std::string FromAddress = "kursofon@example.com";
inline const std::string User = "trader", UserBase64 = "dHJhZGVy";
inline const std::string Password = "s3cret!", PasswordBase64 = "czNjcmV0IQ==";
inline const std::string Recipient = "486011002003@text.plusgsm.pl";

struct CycleInput {
    int number = 0;
    QDateTime clock{}; // every reading of the clock in the cycle gives this
    Fault fault{};
};

// What must be seen after a cycle.
struct Expected {
    Lines requests{};                 // targets asked of the data server, in order
    std::string rawData{};            // the raw-data area
    std::string report{};             // the report area
    std::optional<std::string> box{}; // the error box's text
    Lines transcript{};               // what the SMTP server recorded in this cycle
    bool sent = false;                // the server accepted this cycle's message
    bool connectionKept = false;      // the client holds a connection afterwards
    bool faultReached = false;        // the fault's step was reached, so it acted
};

// The cycle as the program must run it, with the state that lives from one cycle to the next:
// the raw data, and the SMTP connection a failed send may leave open.
class CycleModel {
public:
    explicit CycleModel(std::string localHostName) : host_(std::move(localHostName)) {}

    Expected Run(const CycleInput& input);

private:
    struct Connection {
        bool open = false;
        bool loginAnnounced = false;
        bool authenticated = false;
        bool peerGone = false; // the server hung up; the client finds out at its next read
    };
    enum class Reaction { Answer, Refuse, Drop, Stall, RefuseAndHangUp };

    std::string Fetch(const CycleInput& input, Expected& expected);
    void Send(const CycleInput& input, const std::string& report, Expected& expected);
    bool Connect(const CycleInput& input, Expected& expected);
    bool Step(std::string_view step, std::string line, const Fault& fault, Expected& expected);
    Reaction ReactionAt(std::string_view step, const Fault& fault, Expected& expected) const;
    void Close(Expected& expected);

    std::string host_;
    std::string rawData_;
    Connection connection_;
};

} // namespace kursofon::soak
