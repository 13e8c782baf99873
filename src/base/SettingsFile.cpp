#include "base/SettingsFile.h"

#include "base/CaughtError.h"
#include "base/Errors.h"
#include "base/TextLines.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kursofon {
namespace {

constexpr char EndOfFile = '\x1A'; // Ctrl-Z

EInOutError IoError(int errorCode) {
    return EInOutError("I/O error " + std::to_string(errorCode), errorCode);
}

// The folder that should hold path is gone: it does not exist, or it was removed while it is
// still the working folder (a removed folder keeps no links).
bool FolderMissing(const char* path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty())
        folder = ".";
    struct stat status = {};
    return stat(folder.c_str(), &status) != 0 || status.st_nlink == 0;
}

// What a file of this mode is, for a message that says why it is not read.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a file";
}

} // namespace

std::string CaughtSettingsErrorMessage() noexcept {
    try {
        try {
            throw;
        } catch (const ENotRegularFile& error) {
            return error.Detail();
        } catch (...) {
            return CaughtErrorMessage();
        }
    } catch (...) {
        return {};
    }
}

std::string OpenErrorMessage(int errorCode) {
    switch (errorCode) {
    case ENOENT:
        return "File not found";
    case ENOTDIR:
        return "Invalid filename";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    case EACCES:
    case EPERM:
        return "File access denied";
    default:
        return "I/O error " + std::to_string(errorCode);
    }
}

SettingsFile::SettingsFile(const char* path) {
    // Non-blocking, so that a FIFO in the file's place cannot hang the open; what was opened is
    // then looked at before anything is read from it, with no gap for it to be replaced.
    fd_.Reset(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd_) {
        const int errorCode = errno;
        const bool folderMissing = errorCode == ENOENT && FolderMissing(path);
        throw EInOutError(OpenErrorMessage(folderMissing ? ENOTDIR : errorCode), errorCode);
    }
    struct stat status = {};
    if (fstat(fd_.Get(), &status) != 0)
        throw IoError(errno);
    if (!S_ISREG(status.st_mode))
        throw ENotRegularFile(S_ISDIR(status.st_mode) ? EISDIR : EINVAL,
                              std::string(path) + " is " + KindOf(status.st_mode) +
                                  ", not a regular file; only a regular file is read as settings");
}

void SettingsFile::Close() {
    fd_.Reset();
    buffer_.Clear();
    position_ = 0;
}

std::string SettingsFile::ReadLine() {
    std::string line;
    ScanLine(&line);
    return line;
}

SecretText SettingsFile::ReadSecretLine() {
    SecretText line;
    ScanLine(nullptr, &line);
    return line;
}

void SettingsFile::SkipLines(int count) {
    for (int i = 0; i < count; ++i)
        ScanLine(nullptr);
}

bool SettingsFile::Fill() {
    if (ended_)
        return false;
    buffer_.Truncate(0);
    position_ = 0;
    char* room = buffer_.Extend(ChunkSize);
    ssize_t count;
    do
        count = read(fd_.Get(), room, ChunkSize);
    while (count < 0 && errno == EINTR);
    if (count < 0) {
        const int errorCode = errno;
        buffer_.Truncate(0);
        throw IoError(errorCode);
    }
    buffer_.Truncate(static_cast<std::size_t>(count));
    ended_ = count == 0;
    return !ended_;
}

void SettingsFile::ScanLine(std::string* store, SecretText* secret) {
    for (;;) {
        const std::string_view buffer = buffer_.View();
        if (position_ == buffer.size()) {
            if (!Fill())
                return;
            continue;
        }
        if (skipLineFeed_) {
            skipLineFeed_ = false;
            if (buffer[position_] == LineFeed)
                ++position_;
            continue;
        }
        const char* begin = buffer.data() + position_;
        const char* end = buffer.data() + buffer.size();
        const char* stop = begin;
        while (stop != end && *stop != CarriageReturn && *stop != LineFeed && *stop != EndOfFile)
            ++stop;
        if (store)
            store->append(begin, stop);
        if (secret)
            secret->Append(std::string_view(begin, static_cast<std::size_t>(stop - begin)));
        position_ += static_cast<std::size_t>(stop - begin);
        if (stop == end)
            continue;
        ++position_;
        if (*stop == EndOfFile) {
            // Nothing from here on is read; every later line is empty.
            buffer_.Truncate(0);
            position_ = 0;
            ended_ = true;
        } else {
            skipLineFeed_ = *stop == CarriageReturn;
        }
        return;
    }
}

} // namespace kursofon
