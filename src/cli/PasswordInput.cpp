#include "cli/PasswordInput.h"

#include "base/Errors.h"
#include "base/SecretText.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace kursofon {
namespace {

// The terminal's settings before the echo went off, for a signal handler to put back.
termios savedTerminal{};

constexpr std::array<int, 4> EndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RestoreTerminalAndDie(int signalNumber) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal); // async-signal-safe
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// The terminal on standard input without echo, for as long as this lives. A signal that would
// end the process first puts the echo back, so no shell is left typing blind.
class EchoOff {
public:
    EchoOff() {
        if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
            throw Exception(std::string("Cannot read the terminal's settings: ") +
                            std::strerror(errno) + ".");
        struct sigaction restore = {};
        restore.sa_handler = RestoreTerminalAndDie;
        sigemptyset(&restore.sa_mask);
        for (std::size_t i = 0; i < EndingSignals.size(); ++i)
            sigaction(EndingSignals[i], &restore, &previous_[i]);
        termios quiet = savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL; // the Enter still shows, so the next line starts afresh
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
            const int error = errno;
            PutBackHandlers();
            throw Exception(std::string("Cannot turn off the terminal's echo: ") +
                            std::strerror(error) + ".");
        }
    }
    ~EchoOff() {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        PutBackHandlers();
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    void PutBackHandlers() {
        for (std::size_t i = 0; i < EndingSignals.size(); ++i)
            sigaction(EndingSignals[i], &previous_[i], nullptr);
    }

    std::array<struct sigaction, EndingSignals.size()> previous_{};
};

// Reads up to the first LF, the end of input or one byte past the limit, waiting at most wait in
// all. A terminal hands over whole lines; a pipe may hand over more, which is left unread.
SecretText ReadLine(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    SecretText line; // zeroed on every way out
    line.Reserve(PasswordInputLimit + 2);
    while (line.Size() <= PasswordInputLimit) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = left.count() > 0 ? poll(&input, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            throw Exception(std::string("Cannot read standard input: ") + std::strerror(errno) +
                            ".");
        if (ready == 0)
            throw Exception("No password came within " + std::to_string(wait.count() / 1000) +
                            " seconds.");
        char byte = 0;
        const ssize_t got = read(STDIN_FILENO, &byte, 1); // byte by byte: nothing past the line
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Exception(std::string("Cannot read standard input: ") + std::strerror(errno) +
                            ".");
        if (got == 0 || byte == '\n') {
            if (line.View().ends_with('\r'))
                line.Truncate(line.Size() - 1);
            return line;
        }
        line.Append(std::string_view(&byte, 1));
        byte = 0;
    }
    throw Exception("The password is longer than " + std::to_string(PasswordInputLimit) +
                    " bytes.");
}

} // namespace

SecretText ReadPasswordLine(const std::string& prompt, std::chrono::milliseconds wait) {
    if (!isatty(STDIN_FILENO))
        return ReadLine(wait);
    const EchoOff echoOff; // before the prompt, so that nothing typed after it shows
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    return ReadLine(wait);
}

} // namespace kursofon
