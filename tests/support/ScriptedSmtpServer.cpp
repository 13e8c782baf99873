/*
 * Plays an SMTP server whose answers a test can script, and records what the client sends. One
 * thread accepts connections and serves them one after another, looking up a reply for each
 * protocol step, while the test's thread changes replies and reads the records. The mutex guards
 * the state both threads share, and a stop pipe wakes the server thread wherever it polls.
 */
#include "support/ScriptedSmtpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace kursofon::test {
namespace {

// Keys are the steps passed to ReplyFor: upper-case verbs for commands, and names such as "user"
// or "." for moments that have no verb.
const std::map<std::string, ScriptedSmtpServer::Reply> NormalServer = {
    {"greeting", {"220 fake.test ESMTP ready"}},
    {"EHLO", {"250-fake.test greets you\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME"}},
    {"HELO", {"250 fake.test"}},
    {"RSET", {"250 Reset OK"}},
    {"AUTH", {"334 VXNlcm5hbWU6"}},
    {"user", {"334 UGFzc3dvcmQ6"}},
    {"password", {"235 Authentication succeeded"}},
    {"MAIL", {"250 Sender OK"}},
    {"RCPT", {"250 Recipient OK"}},
    {"DATA", {"354 Enter message, ending with \".\" on a line by itself"}},
    {".", {"250 Message accepted"}},
    {"QUIT", {"221 Bye", true}},
};

// "mail FROM:<a>" gives "MAIL"; a line without a space is taken whole. A bare LF stays in, so
// "DATA\n" does not match "DATA" and gets the 500 reply.
std::string Verb(const std::string& line) {
    std::string verb = line.substr(0, line.find(' '));
    for (char& c : verb)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return verb;
}

// A prefix test, so a multi-line reply beginning "250-" counts as 250 too.
bool HasCode(const std::string& reply, const char* code) {
    return reply.rfind(code, 0) == 0;
}

} // namespace

ScriptedSmtpServer::ScriptedSmtpServer() : ScriptedSmtpServer("127.0.0.1") {}

ScriptedSmtpServer::ScriptedSmtpServer(const std::string& host, std::uint16_t port)
    : replies_(NormalServer) {
    // Non-blocking because accept4 runs with the mutex held: a client that vanishes between poll
    // and accept must not leave the thread waiting there.
    listener_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (!listener_ || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
        ::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_.Get(), 8) != 0 ||
        ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        !stop_.read)
        throw std::runtime_error("cannot start the scripted SMTP server");
    port_ = ntohs(address.sin_port);
    // Started last, when the listener and port are ready; a constructor that throws earlier leaves
    // no thread to join.
    thread_ = std::thread([this] { Serve(); });
}

ScriptedSmtpServer::~ScriptedSmtpServer() {
    const char stop = 's';
    // Nobody reads this byte, so the pipe stays readable and each later poll sees the stop as
    // well.
    [[maybe_unused]] const auto written = ::write(stop_.write.Get(), &stop, 1);
    thread_.join();
}

void ScriptedSmtpServer::SetReply(const std::string& step, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[step] = std::move(reply);
}

// Queued replies are used once each, in order, and go before the standing reply of the same step.
void ScriptedSmtpServer::QueueReply(const std::string& step, Reply reply) {
    std::lock_guard lock(mutex_);
    queued_[step].push_back(std::move(reply));
}

std::vector<std::string> ScriptedSmtpServer::Transcript() {
    std::lock_guard lock(mutex_);
    return transcript_;
}

// Closed means that no connection is being served and none waits in the listener's queue, hence
// the poll with zero timeout. After ten seconds the test is marked failed, but the transcript is
// still returned.
std::vector<std::string> ScriptedSmtpServer::TranscriptOnceClosed() {
    std::unique_lock lock(mutex_);
    const bool closed = changed_.wait_for(lock, std::chrono::seconds(10), [this] {
        pollfd pending{listener_.Get(), POLLIN, 0};
        return !connectionOpen_ && ::poll(&pending, 1, 0) == 0;
    });
    EXPECT_TRUE(closed) << "the client kept a connection open";
    return transcript_;
}

std::vector<std::string> ScriptedSmtpServer::TakeTranscript() {
    std::lock_guard lock(mutex_);
    return std::exchange(transcript_, {});
}

std::vector<bool> ScriptedSmtpServer::EndsReadWithTheirText() {
    std::lock_guard lock(mutex_);
    return endsWithText_;
}

void ScriptedSmtpServer::SlowDown(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
}

// Restores the replies only; the delay, the transcript and the accepted messages stay.
void ScriptedSmtpServer::ResetReplies() {
    std::lock_guard lock(mutex_);
    replies_ = NormalServer;
    queued_.clear();
}

std::vector<std::string> ScriptedSmtpServer::TakeAcceptedMessages() {
    std::lock_guard lock(mutex_);
    return std::exchange(accepted_, {});
}

// Returns a copy, because the test may replace or clear the replies once the lock is released.
ScriptedSmtpServer::Reply ScriptedSmtpServer::ReplyFor(const std::string& step) {
    std::lock_guard lock(mutex_);
    if (auto queue = queued_.find(step); queue != queued_.end() && !queue->second.empty()) {
        Reply reply = queue->second.front();
        queue->second.pop_front();
        return reply;
    }
    const auto reply = replies_.find(step);
    return reply != replies_.end() ? reply->second : Reply{"500 Command unrecognised"};
}

void ScriptedSmtpServer::Record(std::string entry) {
    std::lock_guard lock(mutex_);
    transcript_.push_back(std::move(entry));
    changed_.notify_all();
}

void ScriptedSmtpServer::Serve() {
    for (;;) {
        pollfd waits[2] = {{listener_.Get(), POLLIN, 0}, {stop_.read.Get(), POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0 || (waits[1].revents & POLLIN))
            return;
        FileDescriptor connection;
        {
            // Accepting and marking the connection open is one step for TranscriptOnceClosed.
            std::lock_guard lock(mutex_);
            connection.Reset(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!connection)
                continue;
            connectionOpen_ = true;
            transcript_.push_back("<connect>");
        }
        ServeConnection(connection.Get());
        // Closing happens outside the lock, and only then is connectionOpen_ cleared, so a waiting
        // test never sees "closed" while the socket is still open.
        connection.Reset(); // closed before the transcript says so
        std::lock_guard lock(mutex_);
        connectionOpen_ = false;
        transcript_.push_back("<close>");
        changed_.notify_all();
    }
}

// Sends bytes over and over until the client leaves or the server stops. The bytes must not be
// empty, or filling the chunk would never end; the caller checks this.
void ScriptedSmtpServer::Stream(int fd, const std::string& bytes) {
    std::string chunk;
    while (chunk.size() < 65536)
        chunk += bytes;
    for (;;) {
        pollfd waits[2] = {{fd, POLLOUT, 0}, {stop_.read.Get(), POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0 || (waits[1].revents & POLLIN))
            return;
        if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
            errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return; // the client has gone
    }
}

// Runs one connection until the client closes it, an error occurs or the server stops. The state
// decides how the next line is read: as a command, a user name, a password or message text.
void ScriptedSmtpServer::ServeConnection(int fd) {
    enum class State { Commands, User, Password, Data } state = State::Commands;
    bool writeClosed = false;
    std::string message; // the text of the message being received, for TakeAcceptedMessages
    auto answer = [&](const Reply& reply) {
        const auto delay = [this] {
            std::lock_guard lock(mutex_);
            return delay_;
        }();
        if (delay.count() > 0) {
            // Waiting on the stop pipe instead of sleeping lets the destructor cut a long delay
            // short.
            pollfd stop{stop_.read.Get(), POLLIN, 0};
            ::poll(&stop, 1, static_cast<int>(delay.count()));
        }
        // An empty text sends nothing, which leaves the client waiting for its answer.
        if (!writeClosed && !reply.text.empty()) {
            const std::string bytes = reply.text + "\r\n";
            ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
        if (!reply.thenRepeat.empty() && !writeClosed)
            Stream(fd, reply.thenRepeat);
        // Only the sending side closes: the client sees the end of the stream, while its further
        // lines are still read and recorded, without answers.
        if (reply.thenCloseWrite && !writeClosed) {
            ::shutdown(fd, SHUT_WR);
            writeClosed = true;
        }
    };
    answer(ReplyFor("greeting"));

    std::string received;
    int reads = 0;
    int lastTextRead = -1; // the read that brought the last line of message text
    for (;;) {
        pollfd waits[2] = {{fd, POLLIN, 0}, {stop_.read.Get(), POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0 || (waits[1].revents & POLLIN))
            return;
        char chunk[4096];
        const ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
        if (count <= 0)
            return;
        received.append(chunk, static_cast<std::size_t>(count));
        ++reads;
        // One read may bring several lines or part of one; an unfinished line stays in received
        // until its LF arrives.
        for (auto end = received.find('\n'); end != std::string::npos; end = received.find('\n')) {
            std::string line = received.substr(0, end);
            received.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            else
                line += '\n'; // a bare LF shows in the transcript
            // Recorded before the answer goes out, so a client that has its reply can count on the
            // line being in the transcript.
            Record(line);

            if (state == State::Data) {
                // Text is kept as sent, so a doubled leading dot stays doubled. A dot ended by a
                // bare LF is ".\n" here and does not end the message.
                if (line != ".") {
                    message += line + "\r\n";
                    lastTextRead = reads;
                    continue;
                }
                {
                    std::lock_guard lock(mutex_);
                    // True when the final dot came in the same read as the last text line: both in
                    // read 5 gives true, text in read 5 and the dot in read 6 gives false.
                    endsWithText_.push_back(lastTextRead == reads);
                }
                state = State::Commands;
                const Reply reply = ReplyFor(".");
                // Stored before the answer is sent, so the message is there once the client sees
                // its 250. Any other code drops the text.
                if (HasCode(reply.text, "250")) {
                    std::lock_guard lock(mutex_);
                    accepted_.push_back(message);
                }
                message.clear();
                answer(reply);
            } else if (state == State::User) {
                const Reply reply = ReplyFor("user");
                answer(reply);
                // Any other reply ends the login, and the next line is read as a command again.
                state = HasCode(reply.text, "334") ? State::Password : State::Commands;
            } else if (state == State::Password) {
                answer(ReplyFor("password"));
                state = State::Commands;
            } else {
                const std::string verb = Verb(line);
                const Reply reply = ReplyFor(verb);
                answer(reply);
                // The reply, not the verb alone, changes the state: a scripted 235 to AUTH or 550
                // to DATA leaves the server reading commands.
                if (verb == "AUTH" && HasCode(reply.text, "334"))
                    state = State::User;
                else if (verb == "DATA" && HasCode(reply.text, "354"))
                    state = State::Data;
            }
        }
    }
}

} // namespace kursofon::test
