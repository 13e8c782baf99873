#pragma once

#include "base/Errors.h"
#include "net/NetErrors.h"

#include <string>

namespace kursofon {

// The server answered a command with a code the step does not accept. The message is the reply's
// text, each line followed by a line break.
class EIdReplyRFCError : public Exception {
public:
    EIdReplyRFCError(int code, std::string text) : Exception(std::move(text)), code_(code) {}
    int ErrorCode() const noexcept { return code_; }

private:
    int code_;
};

// The server is on another machine and the connection is not protected by TLS (the server offers
// no STARTTLS), so the login would send the password in the clear: refused, unless allowed.
class EIdPlainLoginRefused : public Exception {
public:
    explicit EIdPlainLoginRefused(const std::string& host)
        : Exception("No login to " + host +
                    ": the server offers no TLS (STARTTLS), so the password would cross the "
                    "network in the clear. Use a server or port that offers TLS, or allow "
                    "this by setting " +
                    std::string(PlainLoginSetting) + "=1 in the program's environment.") {}
    // The environment setting that allows a login without TLS to a server on another machine.
    static constexpr const char* PlainLoginSetting = "KURSOFON_ALLOW_PLAIN_LOGIN";
};

// A reply line longer than the client accepts.
class EIdReadLnMaxLineLengthExceeded : public Exception {
public:
    EIdReadLnMaxLineLengthExceeded() : Exception("Max line length exceeded.") {}
};

// A reply longer in all than the client accepts, however its lines are cut.
class EIdReplyTooLong : public Exception {
public:
    EIdReplyTooLong() : Exception("Max reply length exceeded.") {}
};

} // namespace kursofon
