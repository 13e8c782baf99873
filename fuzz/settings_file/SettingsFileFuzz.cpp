// The settings file reader against the plain line rules. The input is the file, but for its last
// four bytes, which choose for each of the first 32 lines whether it is read or skipped (the
// settings are read with both); the line that holds the interval is also converted.

#include "base/Errors.h"
#include "base/SettingsFile.h"
#include "base/StrToInt.h"

#include "../str_to_int/IntegerModel.h"
#include "FuzzCheck.h"
#include "QuotedValueModel.h"
#include "SettingsLinesModel.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int LinesAsked = 32;
constexpr int IntervalLine = 7;

// An in-memory file, rewritten for every input and opened by its /proc name like any path.
class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("data.dat", MFD_CLOEXEC)) {
        if (fd_ < 0)
            std::abort();
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const char* Write(const std::string& bytes) {
        if (ftruncate(fd_, 0) != 0 ||
            pwrite(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        return path_.c_str();
    }

private:
    int fd_;
    std::string path_;
};

std::string ConvertedOrError(const std::string& text) {
    try {
        return std::to_string(kursofon::StrToInt(text));
    } catch (const kursofon::EConvertError& error) {
        return error.Message();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    FuzzedDataProvider input(data, size);
    const auto readMask = input.ConsumeIntegral<std::uint32_t>(); // taken from the end
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    kursofon::SettingsFile reader(file.Write(bytes));
    model::SettingsLines lines(bytes);
    int skipped = 0; // lines skipped since the last one read, passed over in one go
    for (int number = 1; number <= LinesAsked; ++number) {
        const std::string expected = lines.Next();
        if ((readMask >> (number - 1) & 1) == 0) {
            ++skipped;
            continue;
        }
        reader.SkipLines(skipped);
        skipped = 0;
        const std::string line = reader.ReadLine();
        fuzzcheck::ExpectSame("SettingsFile::ReadLine", line, expected);
        if (number == IntervalLine) {
            const auto value = model::Integer(expected);
            fuzzcheck::ExpectSame("StrToInt of the interval line", ConvertedOrError(line),
                                  value ? std::to_string(*value)
                                        : "'" + model::QuotedValue(expected) +
                                              "' is not a valid integer value");
        }
    }
    return 0;
}
