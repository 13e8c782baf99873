// kursofon --set-password typed at a terminal: the built program on a pseudo-terminal, GNOME
// Keyring on the test's private session bus (this test program runs under dbus-run-session).
#include "base/FileDescriptor.h"
#include "secret/SecretStore.h"
#include "support/GnomeKeyring.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace kursofon {
namespace {

using namespace std::chrono_literals;

const std::string Prompt = "SMTP password for \"trader\" on \"127.0.0.1:1\": ";
const SecretStoreKey Key{"127.0.0.1:1", "trader"};

// The program with a pseudo-terminal as its standard input, output and error, as when a user
// runs it in a terminal window.
class TerminalRun {
public:
    TerminalRun(const std::vector<std::string>& argv, const std::filesystem::path& folder) {
        int master = -1, slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("cannot open a pseudo-terminal");
        master_.Reset(master);
        slave_.Reset(slave);
        fcntl(master_.Get(), F_SETFD, FD_CLOEXEC);
        fcntl(slave_.Get(), F_SETFD, FD_CLOEXEC);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            posix_spawn_file_actions_adddup2(&files, slave_.Get(), fd);
        posix_spawn_file_actions_addchdir_np(&files, folder.c_str());
        std::vector<char*> pointers;
        for (const std::string& argument : argv)
            pointers.push_back(const_cast<char*>(argument.c_str()));
        pointers.push_back(nullptr);
        const int result =
            posix_spawn(&pid_, argv.front().c_str(), &files, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        if (result != 0)
            throw std::runtime_error("cannot start " + argv.front());
    }
    ~TerminalRun() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    // Reads what the program shows until text has come; throws when it does not within 20 s.
    void ReadUntil(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (shown_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count())))
                throw std::runtime_error("the terminal did not show: " + text + "\nbut: " + shown_);
        }
    }

    void Type(const std::string& keys) {
        ASSERT_EQ(write(master_.Get(), keys.data(), keys.size()),
                  static_cast<ssize_t>(keys.size()));
    }

    void Signal(int number) { kill(pid_, number); }

    // Waits for the program's end (at most 20 s) and returns its wait status; what it showed up
    // to then is in Shown().
    int Wait() {
        int status = 0;
        for (int waited = 0; waited < 200; ++waited) {
            const pid_t ended = waitpid(pid_, &status, WNOHANG);
            if (ended == pid_) {
                pid_ = -1;
                while (ReadSome(0)) {
                }
                return status;
            }
            ReadSome(100);
        }
        throw std::runtime_error("the program did not end");
    }

    const std::string& Shown() const { return shown_; }

    // Whether the terminal echoes what is typed.
    bool Echoes() const {
        termios settings{};
        tcgetattr(slave_.Get(), &settings);
        return (settings.c_lflag & ECHO) != 0;
    }

private:
    bool ReadSome(int timeoutMs) {
        pollfd ready{master_.Get(), POLLIN, 0};
        if (poll(&ready, 1, timeoutMs) <= 0)
            return false;
        char chunk[512];
        const ssize_t count = read(master_.Get(), chunk, sizeof chunk);
        if (count <= 0)
            return false;
        shown_.append(chunk, static_cast<std::size_t>(count));
        return true;
    }

    FileDescriptor master_;
    FileDescriptor slave_;
    pid_t pid_ = -1;
    std::string shown_;
};

class PasswordPromptTest : public testing::Test {
protected:
    PasswordPromptTest() { WriteSettings("127.0.0.1:1", "trader"); }

    void WriteSettings(const std::string& server, const std::string& user) {
        std::string settings;
        for (int line = 1; line <= 27; ++line)
            settings += std::string(line == 13   ? server
                                    : line == 16 ? user
                                                 : "") +
                        (line == 7 ? "600000" : "") + "\n";
        folder.Write("data.dat", settings);
    }

    test::TempDir folder;
    test::GnomeKeyring keyring;
};

TEST_F(PasswordPromptTest, TypedWithoutEchoThenTheTerminalEchoesAgain) {
    TerminalRun run({KURSOFON_PROGRAM, "--set-password"}, folder.Path());
    run.ReadUntil(Prompt);
    EXPECT_FALSE(run.Echoes());
    run.Type("typed Pa55\n");
    const int status = run.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.Shown();
    EXPECT_EQ(run.Shown(), Prompt +
                               "\r\nThe SMTP password for \"trader\" on \"127.0.0.1:1\" is now "
                               "in the secret store.\r\nLine 19 of data.dat is empty, so "
                               "every send takes it from there.\r\n");
    EXPECT_TRUE(run.Echoes());
    EXPECT_EQ(LookUpInSecretStore(Key), "typed Pa55");
}

// The server and the user come from the settings file: the prompt shows them escaped, so that
// neither can act on the terminal (clear it, retitle it, turn the text around).
TEST_F(PasswordPromptTest, PromptShowsTheSettingsEscaped) {
    WriteSettings("smtp\x1b[2J\x1b]0;OWNED\x07.example.com", "trader\x1b[31m\xe2\x80\xae");
    TerminalRun run({KURSOFON_PROGRAM, "--set-password"}, folder.Path());
    const std::string escaped = "SMTP password for \"trader\\x1b[31m\\u202e\" on "
                                "\"smtp\\x1b[2J\\x1b]0;OWNED\\x07.example.com\": ";
    run.ReadUntil(escaped);
    run.Signal(SIGINT);
    run.Wait();
    EXPECT_NE(run.Shown().find(escaped), std::string::npos) << run.Shown();
    EXPECT_EQ(run.Shown().find('\x1b'), std::string::npos) << run.Shown();
}

// Ended at the prompt, by Ctrl-C, a hang-up, a kill or Ctrl-\, the program leaves the terminal
// echoing as it found it, and stores nothing.
TEST_F(PasswordPromptTest, EndedAtThePromptItPutsTheEchoBack) {
    for (const int signalNumber : {SIGINT, SIGHUP, SIGTERM, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        TerminalRun run({KURSOFON_PROGRAM, "--set-password"}, folder.Path());
        run.ReadUntil(Prompt);
        EXPECT_FALSE(run.Echoes());
        run.Signal(signalNumber);
        const int status = run.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_TRUE(run.Echoes());
    }
    EXPECT_EQ(LookUpInSecretStore(Key), std::nullopt);
}

// The program's memory holds the password while a send needs it, and a core dump would carry it
// to a crash report: the program leaves none, even where the system would write one.
TEST_F(PasswordPromptTest, ACrashLeavesNoCoreDump) {
    std::ifstream patternFile("/proc/sys/kernel/core_pattern");
    std::string pattern;
    std::getline(patternFile, pattern);
    rlimit limit{};
    getrlimit(RLIMIT_CORE, &limit);
    if (pattern.empty() || pattern.find_first_of("|/%") != std::string::npos || limit.rlim_max == 0)
        GTEST_SKIP() << "core dumps do not go to the working folder here: " << pattern;
    const rlimit unlimited{limit.rlim_max, limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &unlimited), 0);
    {
        TerminalRun run({KURSOFON_PROGRAM, "--set-password"}, folder.Path());
        run.ReadUntil(Prompt);
        run.Signal(SIGABRT); // whose default is a core dump; the sanitizers leave it alone
        const int status = run.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
        EXPECT_FALSE(WCOREDUMP(status));
    }
    setrlimit(RLIMIT_CORE, &limit);
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().filename().string().rfind("core", 0), std::string::npos)
            << entry.path();
}

} // namespace
} // namespace kursofon
