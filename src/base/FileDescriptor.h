#pragma once

#include <unistd.h>

#include <utility>

namespace kursofon {

// Owns a file descriptor (a file, a socket, a pipe's end) and closes it when it goes; a move hands
// the ownership on. -1 stands for none.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

    // Gives the descriptor up without closing it.
    int Release() noexcept { return std::exchange(fd_, -1); }
    // Closes the descriptor held, if any, and holds fd instead.
    void Reset(int fd = -1) noexcept {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// A pipe's two ends.
struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

// Opens a pipe with pipe2's flags; where that fails, both ends hold none and errno says why.
inline Pipe OpenPipe(int flags) {
    int ends[2];
    if (::pipe2(ends, flags) != 0)
        return {};
    return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

} // namespace kursofon
