#pragma once

#include "base/FileDescriptor.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kursofon::test {

// A program started by the test with pipes to its standard input and output; its standard error
// is the test's. Terminated and reaped when destroyed.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of its output, without the LF. Throws if none comes within timeout.
    std::string ReadLine(std::chrono::milliseconds timeout);

    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    FileDescriptor input_;
    FileDescriptor output_;
    std::string received_;
};

// Runs a program to its end; throws with what it said unless it exits with 0.
void RunProgram(const std::vector<std::string>& argv);

} // namespace kursofon::test
