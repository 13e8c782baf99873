/*
 * Starts programs with posix_spawnp and talks to them through pipes. ChildProcess keeps a
 * long-running child, hands out its output line by line and ends it in the destructor, while
 * RunProgram collects all output and waits for the exit. Both reap the child they started, so no
 * zombie is left.
 */
#include "support/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kursofon::test {
namespace {

// The pointers borrow the strings of argv, which must outlive the spawn call; the closing null
// marks the end of the list.
std::vector<char*> ArgumentPointers(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (const auto& argument : argv)
        pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    // Close-on-exec keeps the original pipe ends out of the child; the dup2 copies made below lose
    // the flag and stay open there.
    Pipe input = OpenPipe(O_CLOEXEC);
    Pipe output = OpenPipe(O_CLOEXEC);
    if (!input.read || !output.read)
        throw std::runtime_error("cannot create a pipe");
    FileActions files;
    posix_spawn_file_actions_adddup2(&files.actions, input.read.Get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&files.actions, output.write.Get(), STDOUT_FILENO);
    if (posix_spawnp(&pid_, argv.front().c_str(), &files.actions, nullptr,
                     ArgumentPointers(argv).data(), environ) != 0)
        throw std::runtime_error("cannot start " + argv.front());
    // The child's two ends close as the constructor returns, so reading output_ meets the end of
    // the stream once no process holds its write end.
    input_ = std::move(input.write);
    output_ = std::move(output.read);
}

ChildProcess::~ChildProcess() {
    input_.Reset();
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Bytes after the LF wait for the next call: "25\nab" returns "25" and keeps "ab".
        if (const auto end = received_.find('\n'); end != std::string::npos) {
            std::string line = received_.substr(0, end);
            received_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{output_.Get(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            throw std::runtime_error("no line from the child process in time");
        char chunk[1024];
        const ssize_t count = ::read(output_.Get(), chunk, sizeof chunk);
        if (count <= 0)
            throw std::runtime_error("the child process ended its output");
        received_.append(chunk, static_cast<std::size_t>(count));
    }
}

void RunProgram(const std::vector<std::string>& argv) {
    Pipe output = OpenPipe(O_CLOEXEC);
    if (!output.read)
        throw std::runtime_error("cannot create a pipe");
    FileActions files;
    posix_spawn_file_actions_adddup2(&files.actions, output.write.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files.actions, output.write.Get(), STDERR_FILENO);
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, argv.front().c_str(), &files.actions, nullptr,
                                    ArgumentPointers(argv).data(), environ);
    // While this copy of the write end stayed open, the loop below would never read 0.
    output.write.Reset();
    std::string said;
    char chunk[1024];
    // Reading to the end before waitpid keeps a talkative child from blocking on a full pipe.
    for (ssize_t count;
         result == 0 && (count = ::read(output.read.Get(), chunk, sizeof chunk)) != 0;)
        if (count > 0)
            said.append(chunk, static_cast<std::size_t>(count));
        else if (errno != EINTR)
            break;
    output.read.Reset();
    if (result != 0)
        throw std::runtime_error("cannot start " + argv.front());
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal counts as failed too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv.front() + " failed:\n" + said);
}

} // namespace kursofon::test
