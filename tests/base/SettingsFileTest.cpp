/*
 * Exercises the settings file's line reader on real files in temporary folders. Some tests write
 * exact bytes and expect exact lines, with line ends placed around the edge of the reader's chunk.
 * Others provoke failures through missing paths, links, permissions, the descriptor limit and
 * non-regular files, and check the exception's message and code. The working folder and the
 * descriptor limit belong to the whole process, so the tests that change them put them back.
 */
#include "base/SettingsFile.h"

#include "base/Errors.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kursofon {
namespace {

using namespace std::string_literals;
using test::TempDir;
// Sizes the rows that put a line end or a Ctrl-Z at the edge between two reads.
constexpr std::size_t Chunk = SettingsFile::ChunkSize;

struct LinesRow {
    std::string name;
    std::string bytes;
    std::vector<std::string> lines; // then every further line is empty
};

TEST(SettingsFile, SplitsLinesAtCrLfCrAndLfAndStopsAtCtrlZ) {
    // CR LF is one end, but LF CR is two: "a\n\rb" gives "a", "" and "b". In "a\r\r\nb" only the
    // second CR pairs with the LF, which again leaves an empty middle line. Ctrl-Z (0x1A) ends the
    // data wherever it stands, yet what precedes it on its line counts, so "KG\x1AHM" gives "KG".
    // With Chunk - 1 bytes before CR LF, the CR is the last byte of the first chunk and the LF
    // opens the second.
    const std::vector<LinesRow> rows = {
        {"CR LF", "a\r\nb\r\nc", {"a", "b", "c"}},
        {"lone CR", "a\rb\rc\r", {"a", "b", "c"}},
        {"lone LF", "a\nb\nc\n", {"a", "b", "c"}},
        {"mixed", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"LF then CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"CR then CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"empty lines", "\r\n\n\r\r\nx", {"", "", "", "", "x"}},
        {"empty file", "", {}},
        {"kept verbatim",
         " \tspaced \t\r\n\xEF\xBB\xBF"
         "bom\r\n\xFF\x00z\"'<b>"s,
         {" \tspaced \t",
          "\xEF\xBB\xBF"
          "bom",
          "\xFF\x00z\"'<b>"s}},
        {"Ctrl-Z inside a line", "a\r\nKG\x1AHM\r\nrest", {"a", "KG"}},
        {"Ctrl-Z between CR and LF", "a\r\x1A\nb", {"a"}},
        {"Ctrl-Z first",
         "\x1A"
         "a\r\nb",
         {}},
        {"long line",
         std::string(3 * Chunk + 5, 'x') + "\r\ny",
         {std::string(3 * Chunk + 5, 'x'), "y"}},
        {"CR LF split across reads",
         std::string(Chunk - 1, 'x') + "\r\ny",
         {std::string(Chunk - 1, 'x'), "y"}},
        {"CR then CR across reads",
         std::string(Chunk - 1, 'x') + "\r\ry",
         {std::string(Chunk - 1, 'x'), "", "y"}},
        {"Ctrl-Z opening the second read",
         std::string(Chunk, 'x') + "\x1Ay",
         {std::string(Chunk, 'x')}},
    };
    const TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto path = dir.Write("data.dat", row.bytes);
        SettingsFile file(path.c_str());
        for (const auto& expected : row.lines)
            EXPECT_EQ(file.ReadLine(), expected);
        // Reading past the end gives empty lines without an error, and goes on doing so.
        for (int past = 0; past < 3; ++past)
            EXPECT_EQ(file.ReadLine(), "");
    }
}

TEST(SettingsFile, SkippedLinesAreCountedLikeReadOnes) {
    const TempDir dir;
    SettingsFile file(dir.Write("data.dat", "1\r\n2\n3\r4\r\n5").c_str());
    // The first three lines end in CR LF, LF and CR; each end must count once for "4" to come
    // next.
    file.SkipLines(3);
    EXPECT_EQ(file.ReadLine(), "4");
    // Only "5" is left, so this skips past the end, which must not fail either.
    file.SkipLines(5);
    EXPECT_EQ(file.ReadLine(), "");
}

TEST(SettingsFile, MapsOpenErrorCodesToMessages) {
    // Codes without a message of their own fall back to "I/O error" and the number, taken from the
    // constant because its value depends on the platform.
    const std::vector<std::pair<int, std::string>> rows = {
        {ENOENT, "File not found"},
        {ENOTDIR, "Invalid filename"},
        {EMFILE, "Too many open files"},
        {ENFILE, "Too many open files"},
        {EACCES, "File access denied"},
        {EPERM, "File access denied"},
        {ELOOP, "I/O error " + std::to_string(ELOOP)},
        {ETXTBSY, "I/O error " + std::to_string(ETXTBSY)},
    };
    for (const auto& [code, message] : rows) {
        SCOPED_TRACE(code);
        EXPECT_EQ(OpenErrorMessage(code), message);
    }
}

// Runs open (and a first read) of path and returns the error, which must be an EInOutError.
EInOutError FailureOf(const std::filesystem::path& path) {
    try {
        SettingsFile file(path.c_str());
        file.ReadLine();
    } catch (const EInOutError& error) {
        return error;
    }
    ADD_FAILURE() << "no error for " << path;
    // The empty message and zero code also fail the caller's comparisons.
    return EInOutError("", 0);
}

struct FailureRow {
    std::string name;
    std::filesystem::path path;
    std::string message;
    int code;
};

TEST(SettingsFile, ReportsFailuresToOpenAndRead) {
    const TempDir dir;
    const auto& root = dir.Path();
    dir.Write("plain", "x");
    std::filesystem::create_directory(root / "folder.dat");
    // A relative target is looked up from the link's own folder, so this link leads to itself.
    std::filesystem::create_symlink("loop.dat", root / "loop.dat");
    // A missing file and a missing folder both give ENOENT; only the message tells them apart.
    const std::vector<FailureRow> rows = {
        {"no file", root / "data.dat", "File not found", ENOENT},
        {"no folder", root / "missing" / "data.dat", "Invalid filename", ENOENT},
        {"a file in the folder's place", root / "plain" / "data.dat", "Invalid filename", ENOTDIR},
        {"a link to itself", root / "loop.dat", "I/O error " + std::to_string(ELOOP), ELOOP},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const EInOutError error = FailureOf(row.path);
        EXPECT_EQ(error.Message(), row.message);
        EXPECT_EQ(error.ErrorCode(), row.code);
    }
}

// Restores the working folder on the way out.
class WorkingFolderGuard {
public:
    WorkingFolderGuard() : saved_(std::filesystem::current_path()) {}
    ~WorkingFolderGuard() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

TEST(SettingsFile, RemovedWorkingFolderIsAnInvalidFilename) {
    const TempDir dir;
    // Declared after dir and so destroyed before it: the process has left the temporary folder
    // when dir goes.
    const WorkingFolderGuard guard;
    std::filesystem::create_directory(dir.Path() / "gone");
    std::filesystem::current_path(dir.Path() / "gone");
    // Linux lets a process's working folder be removed; opening a relative name then fails with
    // ENOENT, reported like a missing folder, not a missing file.
    std::filesystem::remove(dir.Path() / "gone");
    const EInOutError error = FailureOf(SettingsFileName);
    EXPECT_EQ(error.Message(), "Invalid filename");
    EXPECT_EQ(error.ErrorCode(), ENOENT);
}

TEST(SettingsFile, TooManyOpenFiles) {
    const TempDir dir;
    const auto path = dir.Write("data.dat", "x");
    // UndefinedBehaviorSanitizer's vptr check opens a pipe the first time it meets a type, and
    // misfires when no descriptor is left: let it meet the error while descriptors are free.
    FailureOf(dir.Path() / "missing.dat");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<int> filler;
    const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    rlimit low = saved;
    // The limit bounds descriptor numbers, and open returns the lowest free one, so every number
    // below probe is taken. If probe is 5, the limit becomes 6, which allows 0 to 5 and leaves
    // none free. The hard limit stays, so the soft one can be raised again without privileges.
    low.rlim_cur = static_cast<rlim_t>(probe) + 1;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    filler.push_back(probe);
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        filler.push_back(fd);
    const EInOutError error = FailureOf(path);
    // Descriptors and limit are restored before the expectations, so a failure is reported under
    // normal conditions.
    for (int fd : filler)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(error.Message(), "Too many open files");
    EXPECT_EQ(error.ErrorCode(), EMFILE);
}

TEST(SettingsFile, AccessDenied) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    const TempDir dir;
    const auto path = dir.Write("data.dat", "x");
    // Without permission bits even the file's owner cannot open it.
    std::filesystem::permissions(path, std::filesystem::perms::none);
    const EInOutError error = FailureOf(path);
    EXPECT_EQ(error.Message(), "File access denied");
    EXPECT_EQ(error.ErrorCode(), EACCES);
}

// Anything but a regular file is refused at once, before any read: a FIFO (with or without a
// writer, which would otherwise block the read until it wrote), a device, a folder.
TEST(SettingsFile, RefusesAnythingButARegularFileAtOnce) {
    const TempDir dir;
    const auto fifo = dir.Path() / "fifo.dat";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto device = dir.Path() / "device.dat";
    // /dev/zero has no end and no line ends, so a reader that accepted it would find no place to
    // stop.
    std::filesystem::create_symlink("/dev/zero", device);
    std::filesystem::create_directory(dir.Path() / "folder.dat");
    struct Row {
        std::string name;
        std::filesystem::path path;
        // Whether the test holds the FIFO open for writing while the row runs.
        bool writer;
        int code;
        std::string kind;
    };
    const std::vector<Row> rows = {
        {"a FIFO without a writer", fifo, false, EINVAL, "a FIFO"},
        {"a FIFO with a writer", fifo, true, EINVAL, "a FIFO"},
        {"a device", device, false, EINVAL, "a character device"},
        {"a folder", dir.Path() / "folder.dat", false, EISDIR, "a folder"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The writer's end, opened read-write so that opening it does not wait for a reader.
        const FileDescriptor writer(row.writer ? open(row.path.c_str(), O_RDWR | O_CLOEXEC) : -1);
        const auto start = std::chrono::steady_clock::now();
        try {
            SettingsFile file(row.path.c_str());
            file.ReadLine();
            ADD_FAILURE() << "read as settings";
        } catch (const ENotRegularFile& error) {
            EXPECT_EQ(error.Message(), "I/O error " + std::to_string(row.code));
            EXPECT_EQ(error.ErrorCode(), row.code);
            // The detail gives the path as passed in: for the device, the link's name and not
            // /dev/zero.
            EXPECT_EQ(error.Detail(), row.path.string() + " is " + row.kind +
                                          ", not a regular file; only a regular file is read "
                                          "as settings");
        }
        // The writer sends nothing, so a reader that waited for data would not come back in time.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

} // namespace
} // namespace kursofon
