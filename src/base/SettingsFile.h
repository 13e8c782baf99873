#pragma once

#include "base/Errors.h"
#include "base/FileDescriptor.h"
#include "base/SecretText.h"

#include <cstddef>
#include <string>

namespace kursofon {

inline constexpr const char* SettingsFileName = "data.dat";

// The settings file, open for reading, read line by line from the top. A line ends at CR LF, at a
// lone CR or at a lone LF; a Ctrl-Z byte ends the file; every line past the end is empty. Lines
// are taken whole and verbatim: no length limit, nothing trimmed, no character set converted.
class SettingsFile {
public:
    // How much is read from the file at a time.
    static constexpr std::size_t ChunkSize = 64 * 1024;

    // Opens path read-only. Throws EInOutError: "File not found", "Invalid filename" (the folder
    // does not exist), "Too many open files", "File access denied", or "I/O error <errno>"; and
    // ENotRegularFile, at once, when path is anything but a regular file (a folder, a FIFO, a
    // device), which could never be read as settings and might block a read for good.
    explicit SettingsFile(const char* path = SettingsFileName);
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    // The next line without its line end. Throws EInOutError "I/O error <errno>" when reading
    // fails.
    std::string ReadLine();
    // The same, for the line that holds the password: it goes into a SecretText, never into
    // memory that is freed without being zeroed.
    SecretText ReadSecretLine();
    // Reads count lines and throws them away unexamined.
    void SkipLines(int count);
    // Closes the file now rather than at destruction, and zeroes what was read of it.
    void Close();

private:
    // Reads the next line, handing its bytes to store or secret, whichever is not null.
    void ScanLine(std::string* store, SecretText* secret = nullptr);
    // Refills the buffer; false at the end of the file.
    bool Fill();

    FileDescriptor fd_;
    // What was last read: line 19 passes through it, so it is zeroed before it is freed, on
    // every way out (a bad line 7, a read error) and at every refill.
    SecretText buffer_;
    std::size_t position_ = 0;
    bool ended_ = false;
    bool skipLineFeed_ = false; // the last line ended at CR, so an LF next belongs to that end
};

// A settings path that is not a regular file. Its message is the file table's row for any other
// failure to open, "I/O error <code>", with EISDIR for a folder (what reading one gave before) and
// EINVAL for the rest; Detail() says on one line which file it is and what it is instead.
class ENotRegularFile : public EInOutError {
public:
    ENotRegularFile(int errorCode, std::string detail)
        : EInOutError("I/O error " + std::to_string(errorCode), errorCode),
          detail_(std::move(detail)) {}
    const std::string& Detail() const noexcept { return detail_; }

private:
    std::string detail_;
};

// For a catch block around reading the settings, on the command line and in the log: the detail
// of ENotRegularFile, otherwise CaughtErrorMessage().
std::string CaughtSettingsErrorMessage() noexcept;

// The message for a failed open with the system's error code (errno). A missing folder gives
// ENOENT like a missing file; the reader looks at the folder and asks for ENOTDIR's message then.
std::string OpenErrorMessage(int errorCode);

} // namespace kursofon
