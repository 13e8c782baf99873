#pragma once

#include "base/FileDescriptor.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kursofon::test {

// An SMTP server on loopback that plays scripted replies, one connection at a time, and records
// every line it receives. The transcript holds the client's lines as received (without CR LF; a
// line that ended in a bare LF keeps a "\n") and "<connect>" and "<close>" where the client
// connected and where it closed.
//
// Replies are chosen by step: "greeting", the command's verb in upper case ("EHLO", "RSET",
// "MAIL", ...), "user" and "password" for the two lines after AUTH LOGIN, "." for the end of the
// message. Lines after a 354 reply to DATA are message text and get no reply.
class ScriptedSmtpServer {
public:
    struct Reply {
        std::string text;            // lines joined by "\r\n"; empty: send nothing
        bool thenCloseWrite = false; // then shut the sending side, as a server that hangs up
        // Then send these bytes over and over, as fast as the client takes them, until it goes.
        std::string thenRepeat = {};
    };

    // Binds 127.0.0.1 on a free port and listens before returning; a normal server announcing
    // AUTH PLAIN LOGIN answers until the script says otherwise.
    ScriptedSmtpServer();
    // The same on another IPv4 address of this machine and, unless 0, a port of the caller's.
    explicit ScriptedSmtpServer(const std::string& host, std::uint16_t port = 0);
    ~ScriptedSmtpServer();
    ScriptedSmtpServer(const ScriptedSmtpServer&) = delete;
    ScriptedSmtpServer& operator=(const ScriptedSmtpServer&) = delete;

    std::uint16_t Port() const { return port_; }

    // The reply to every later occurrence of step.
    void SetReply(const std::string& step, Reply reply);
    // The reply to the next occurrence of step only; queued replies go before SetReply's.
    void QueueReply(const std::string& step, Reply reply);

    // What has been recorded so far.
    std::vector<std::string> Transcript();
    // What has been recorded once the client has closed every connection it opened (fails the
    // test after ten seconds of waiting).
    std::vector<std::string> TranscriptOnceClosed();

    // What has been recorded so far, which the server then forgets (for long runs that check
    // the exchange piece by piece).
    std::vector<std::string> TakeTranscript();
    // For each message end (the lone ".") received so far, whether it came in the same read as
    // the message's last line: a client that holds it back for an acknowledgement does not.
    std::vector<bool> EndsReadWithTheirText();
    // Every reply from now on waits this long before it goes, as a slow server's.
    void SlowDown(std::chrono::milliseconds delay);
    // Every step answers as the normal server again; queued replies are dropped.
    void ResetReplies();
    // The text of each message the server accepted (its end answered with 250) since the last
    // call: the lines after DATA, each followed by CR LF, without the final ".".
    std::vector<std::string> TakeAcceptedMessages();

private:
    void Serve();
    void ServeConnection(int fd);
    void Stream(int fd, const std::string& bytes);
    Reply ReplyFor(const std::string& step);
    void Record(std::string entry);

    FileDescriptor listener_;
    Pipe stop_ = OpenPipe(O_CLOEXEC); // a byte written to it ends the serving thread
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Reply> replies_;
    std::map<std::string, std::deque<Reply>> queued_;
    std::vector<std::string> transcript_;
    bool connectionOpen_ = false;
    std::vector<std::string> accepted_;
    std::chrono::milliseconds delay_{};
    std::vector<bool> endsWithText_;
    std::thread thread_;
};

} // namespace kursofon::test
