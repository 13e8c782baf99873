/*
 * Reads one credential from the folder named by CREDENTIALS_DIRECTORY. An absent credential,
 * meaning no folder or no such file, gives nothing, and the caller can go on to its next source.
 * Any other obstacle throws an Exception that names the path.
 */
#include "secret/SystemdCredential.h"

#include "base/Errors.h"
#include "base/FileDescriptor.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kursofon {
namespace {

Exception CredentialError(const std::string& path, const std::string& what) {
    return Exception("The systemd credential " + path + " " + what);
}

} // namespace

std::optional<std::string> CredentialPath(std::string_view name) {
    const char* folder = std::getenv("CREDENTIALS_DIRECTORY");
    if (folder == nullptr || *folder == '\0')
        return std::nullopt;
    std::string path = folder;
    if (!path.ends_with('/'))
        path += '/';
    return path += name;
}

std::optional<SecretText> ReadSystemdCredential(std::string_view name) {
    const std::optional<std::string> path = CredentialPath(name);
    if (!path)
        return std::nullopt;
    // Non-blocking while opening, so that a FIFO in its place cannot hang a send.
    const FileDescriptor file(open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file) {
        if (errno == ENOENT)
            return std::nullopt;
        throw CredentialError(*path,
                              std::string("cannot be opened: ") + std::strerror(errno) + ".");
    }
    struct stat status = {};
    // Checks the open descriptor, not the path, so the file examined is the one read. A folder can
    // be opened read-only too and is turned away here.
    if (fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw CredentialError(*path, "is not a file.");

    // Read straight into the text handed back, which zeroes its storage on every way out.
    SecretText contents;
    // The one byte beyond the limit tells a file of exactly the limit, which is accepted, from a
    // longer one.
    char* room = contents.Extend(CredentialSizeLimit + 1);
    std::size_t size = 0;
    while (size < CredentialSizeLimit + 1) {
        const ssize_t got = read(file.Get(), room + size, CredentialSizeLimit + 1 - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw CredentialError(*path,
                                  std::string("cannot be read: ") + std::strerror(errno) + ".");
        if (got == 0)
            break;
        size += static_cast<std::size_t>(got);
    }
    if (size > CredentialSizeLimit)
        throw CredentialError(*path,
                              "holds more than " + std::to_string(CredentialSizeLimit) + " bytes.");
    // Drops one final line break only: "pw\r\n" shrinks from 4 bytes to 2, while "pw\r" keeps its
    // carriage return.
    const bool lineFeedEnds = size > 0 && room[size - 1] == '\n';
    if (lineFeedEnds)
        --size;
    if (lineFeedEnds && size > 0 && room[size - 1] == '\r')
        --size;
    // Tested after the trimming, so a file holding just a line break counts as empty too.
    if (size == 0)
        throw CredentialError(*path, "is empty.");
    contents.Truncate(size);
    return contents;
}

} // namespace kursofon
