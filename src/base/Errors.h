#pragma once

#include <exception>
#include <string>

namespace kursofon {

// The base of every error the program raises; Message() is the text a user reads. Errors end
// where they are reported: the window's dispatch (the error box), the cycle's record (the log and
// the box), the command-line modes (standard error) and the settings dialog. Below those, a catch
// only cleans up and throws on (the mail exchange drops its connection, the fetch rewinds its
// target), turns a library's failure into one of these, or answers a question that has a
// fallback (a settings line that is not a number keeps its default in the dialog).
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A failure to open or read a file; carries the system's error code (errno).
class EInOutError : public Exception {
public:
    EInOutError(std::string message, int errorCode)
        : Exception(std::move(message)), errorCode_(errorCode) {}
    int ErrorCode() const noexcept { return errorCode_; }

private:
    int errorCode_;
};

// A text that is not a valid number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

} // namespace kursofon
