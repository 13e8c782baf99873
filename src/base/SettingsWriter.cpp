/*
 * Puts new values into the text of a settings file and puts the result in the old file's place.
 * ReadWholeSettingsFile yields text that RewriteSettings can take, and the text that returns can
 * go to ReplaceFileWhole. The rewriting is done purely in memory, so a refused value is found
 * before any file is touched. Text that includes the password stays in SecretText, or in a buffer
 * that is wiped after reading.
 */
#include "base/SettingsWriter.h"

#include "base/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kursofon {
namespace {

constexpr char EndOfFile = '\x1A'; // Ctrl-Z: the reader reads nothing after it
// The last line the reader uses, the sixth symbol's; a shorter file is filled up to it with empty
// lines.
constexpr std::size_t LinesRead = 27;

// Both members are views, so the text that was split must outlive the lines.
struct Line {
    std::string_view text;
    std::string_view end; // "\r\n", "\r", "\n", or empty for a last line without one
};

// The lines of text as the reader splits them, each with its own end.
std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        const std::size_t at = text.find_first_of("\r\n");
        if (at == std::string_view::npos) {
            lines.push_back({text, {}});
            break;
        }
        // A CR as the last byte leaves substr just one byte to give, so it counts as a lone CR.
        // "a\r\nb\rc" yields the ends "\r\n", "\r" and none.
        const std::size_t endSize = text.substr(at, 2) == "\r\n" ? 2 : 1;
        lines.push_back({text.substr(0, at), text.substr(at, endSize)});
        text.remove_prefix(at + endSize);
    }
    return lines;
}

// A line break inside a value would shift every later line, and a Ctrl-Z would hide them. The
// message gives the line's number and not its value, which may be the password.
void CheckValue(std::string_view value, int lineNumber) {
    if (value.find_first_of("\r\n\x1A") != std::string_view::npos)
        throw EConvertError("Line " + std::to_string(lineNumber) +
                            " cannot hold a line break or a Ctrl-Z");
}

EInOutError WriteError(int errorCode) {
    return EInOutError("I/O error " + std::to_string(errorCode), errorCode);
}

void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw WriteError(errno);
        }
        // write may take fewer bytes than offered; the loop goes on with the rest.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Removes the new file unless it has been renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string pattern) : path_(std::move(pattern)) {
        // mkostemp overwrites the X's in path_ itself, so path_ then holds the real name for the
        // rename or the unlink.
        fd_.Reset(::mkostemp(path_.data(), O_CLOEXEC));
        if (!fd_)
            throw EInOutError(OpenErrorMessage(errno), errno);
    }
    ~TemporaryFile() {
        if (!renamed_)
            ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int Fd() const { return fd_.Get(); }
    void RenameTo(const std::string& target) {
        // The data is flushed before the rename, so that the target's name does not reach the disk
        // ahead of its contents. Release gives up the descriptor, so the destructor does not close
        // it again.
        if (::fsync(fd_.Get()) != 0 || ::close(fd_.Release()) != 0 ||
            ::rename(path_.c_str(), target.c_str()) != 0)
            throw WriteError(errno);
        renamed_ = true;
    }

private:
    std::string path_;
    FileDescriptor fd_;
    bool renamed_ = false;
};

} // namespace

RewrittenSettings RewriteSettings(std::string_view existing, const SettingsValues& values) {
    RewrittenSettings result;
    // What the reader never reads: from a Ctrl-Z on.
    std::string_view hidden;
    if (const std::size_t stop = existing.find(EndOfFile); stop != std::string_view::npos) {
        hidden = existing.substr(stop);
        existing = existing.substr(0, stop);
    }
    std::vector<Line> lines = SplitLines(existing);
    // Lines that need an end get the first one found in the file, or CR LF where there is none, as
    // in an empty file.
    std::string_view usualEnd = "\r\n";
    for (const Line& line : lines) {
        if (!line.end.empty()) {
            usualEnd = line.end;
            break;
        }
    }
    const std::size_t found = lines.size();
    const std::size_t stopLine = found == 0 || !lines.back().end.empty() ? found + 1 : found;
    if (!hidden.empty() && found < LinesRead)
        result.changes.push_back("The Ctrl-Z in line " + std::to_string(stopLine) +
                                 ", and all that followed it, now stand after line 27, so that "
                                 "every line entered is read.");
    // This never shrinks the list: lines past 27 are kept.
    lines.resize(std::max<std::size_t>(found, LinesRead));
    for (std::size_t n = 0; n < LinesRead; ++n) {
        // A file's last line may end without a line end; one that more lines follow may not.
        const bool stillLast = n + 1 == found && found == LinesRead && hidden.empty();
        if (lines[n].end.empty() && !stillLast)
            lines[n].end = usualEnd;
    }

    const auto valueOf = [&values](int lineNumber) -> std::string_view {
        switch (lineNumber) {
        case 4:
            return values.telephone;
        case 7:
            return values.interval;
        case 10:
            return values.mailAddress;
        case 13:
            return values.smtpServer;
        case 16:
            return values.smtpUser;
        case 19:
            return values.smtpPassword.View();
        default:
            if (lineNumber >= 22 && lineNumber <= 27)
                return values.tickers[static_cast<std::size_t>(lineNumber - 22)];
            return {};
        }
    };
    // This has no upper bound for the symbols, so the caller must test against LinesRead first.
    const auto used = [](int lineNumber) {
        return lineNumber == 4 || lineNumber == 7 || lineNumber == 10 || lineNumber == 13 ||
               lineNumber == 16 || lineNumber == 19 || lineNumber >= 22;
    };
    for (int n = 1; n <= static_cast<int>(lines.size()); ++n) {
        const Line& line = lines[static_cast<std::size_t>(n - 1)];
        if (n <= static_cast<int>(LinesRead) && used(n)) {
            CheckValue(valueOf(n), n);
            result.text.Append(valueOf(n));
        } else {
            result.text.Append(line.text);
        }
        result.text.Append(line.end);
    }
    result.text.Append(hidden);
    return result;
}

SecretText ReadWholeSettingsFile(const char* path) {
    // O_NONBLOCK keeps a FIFO from hanging the open before its type is checked, and O_NOCTTY keeps
    // a terminal from becoming the controlling one.
    FileDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        if (errno == ENOENT)
            return {};
        throw EInOutError(OpenErrorMessage(errno), errno);
    }
    struct stat status = {};
    if (::fstat(fd.Get(), &status) != 0)
        throw WriteError(errno);
    if (!S_ISREG(status.st_mode))
        throw EInOutError("Not a regular file", EINVAL);
    SecretText text;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Saved first, so that nothing called before the throw can change it.
            const int errorCode = errno;
            explicit_bzero(chunk, sizeof chunk);
            throw WriteError(errorCode);
        }
        if (got == 0)
            break;
        text.Append(std::string_view(chunk, static_cast<std::size_t>(got)));
    }
    // The password's line has passed through this stack buffer too, and SecretText wipes only its
    // own storage.
    explicit_bzero(chunk, sizeof chunk);
    return text;
}

// Writes a new file beside the old one and renames it over, so that anyone opening the path finds
// either the old text or the new one, whole.
void ReplaceFileWhole(const char* path, std::string_view text) {
    std::string target = path;
    // A link stays a link: the file it names is the one replaced.
    std::error_code error;
    if (std::filesystem::is_symlink(target, error)) {
        // A link to a file that does not exist makes canonical fail, and nothing is written.
        const std::filesystem::path resolved = std::filesystem::canonical(target, error);
        if (error)
            throw EInOutError(OpenErrorMessage(error.value()), error.value());
        target = resolved.string();
    }
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    // A bare name such as "data.dat" has no parent path; its folder is the working one.
    const std::string folderName = folder.empty() ? std::string(".") : folder.string();

    struct stat existing = {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        throw EInOutError("Not a regular file", EINVAL);

    // In the target's own folder, since rename cannot cross file systems.
    TemporaryFile file(target + ".XXXXXX");
    // The rename brings in a new file with its own mode, so the old permission bits are carried
    // over. With no old file, only the owner gets access, as the text holds a password.
    if (::fchmod(file.Fd(), exists ? (existing.st_mode & 07777) : 0600) != 0)
        throw WriteError(errno);
    WriteAll(file.Fd(), text);
    file.RenameTo(target);
    // The rename itself reaches the disk with the folder.
    const FileDescriptor folderFd(::open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd)
        ::fsync(folderFd.Get());
}

} // namespace kursofon
