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
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create a pipe");
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        throw std::runtime_error("cannot create a pipe");
    }
    FileActions files;
    posix_spawn_file_actions_adddup2(&files.actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&files.actions, output[1], STDOUT_FILENO);
    const int result = posix_spawnp(&pid_, argv.front().c_str(), &files.actions, nullptr,
                                    ArgumentPointers(argv).data(), environ);
    ::close(input[0]);
    ::close(output[1]);
    input_ = input[1];
    output_ = output[0];
    if (result != 0) {
        ::close(input_);
        ::close(output_);
        throw std::runtime_error("cannot start " + argv.front());
    }
}

ChildProcess::~ChildProcess() {
    ::close(input_);
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(output_);
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (const auto end = received_.find('\n'); end != std::string::npos) {
            std::string line = received_.substr(0, end);
            received_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{output_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            throw std::runtime_error("no line from the child process in time");
        char chunk[1024];
        const ssize_t count = ::read(output_, chunk, sizeof chunk);
        if (count <= 0)
            throw std::runtime_error("the child process ended its output");
        received_.append(chunk, static_cast<std::size_t>(count));
    }
}

void RunProgram(const std::vector<std::string>& argv) {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create a pipe");
    FileActions files;
    posix_spawn_file_actions_adddup2(&files.actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files.actions, output[1], STDERR_FILENO);
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, argv.front().c_str(), &files.actions, nullptr,
                                    ArgumentPointers(argv).data(), environ);
    ::close(output[1]);
    std::string said;
    char chunk[1024];
    for (ssize_t count; result == 0 && (count = ::read(output[0], chunk, sizeof chunk)) != 0;)
        if (count > 0)
            said.append(chunk, static_cast<std::size_t>(count));
        else if (errno != EINTR)
            break;
    ::close(output[0]);
    if (result != 0)
        throw std::runtime_error("cannot start " + argv.front());
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv.front() + " failed:\n" + said);
}

} // namespace kursofon::test
