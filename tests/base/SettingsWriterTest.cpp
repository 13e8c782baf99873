/*
 * Saves settings, takes them back through the reader and compares both the values and the bytes
 * around them. RewriteSettings works on text in memory and ReplaceFileWhole puts the result in
 * place, so the main test chains ReadWholeSettingsFile, these two and ReadSettingsFile over a
 * table of old files and new values. Further tests take single steps: values that would break the
 * line layout, permissions and links, what may be read, a writer killed halfway. Line numbers
 * count from 1, and the sample, the table and the comparison depend on them.
 */
#include "base/SettingsWriter.h"

#include "base/Errors.h"
#include "base/SettingsReader.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kursofon {
namespace {

using namespace std::string_literals;
using test::TempDir;

// Binary mode, so that CR, LF and Ctrl-Z arrive as they are stored. A file that cannot be opened
// reads as an empty string.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of a file as the reader splits them, each with its own end; then what a Ctrl-Z hides.
std::vector<std::string> PhysicalLines(std::string text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        std::size_t at = text.find_first_of("\r\n");
        // In "a", CR, LF, "b" the break is found at 1 and both its characters are taken, so at
        // becomes 3. A lone CR or LF moves it by 1. Either way a piece holds at least one
        // character, which ends the loop and lets callers use back().
        if (at == std::string::npos)
            at = text.size();
        else
            at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
        lines.push_back(text.substr(0, at));
        text.erase(0, at);
    }
    return lines;
}

SettingsValues Values(std::string telephone, std::string interval, std::string mail,
                      std::string server, std::string user, std::string password,
                      std::array<std::string, 6> tickers) {
    // The braces fill by position and most arguments are plain strings, so two of them swapped
    // would still compile.
    SettingsValues values{std::move(telephone), std::move(interval), std::move(mail),
                          std::move(server),    std::move(user),     SecretText(password),
                          std::move(tickers)};
    return values;
}

// The reader's pieces of a telephone line: characters 1-3, 4-6 and 7-12.
std::array<std::string, 3> Pieces(const std::string& telephone) {
    const auto part = [&](std::size_t first, std::size_t count) {
        // substr throws when it starts past the end, so a short number gives empty pieces instead.
        // 12 characters give pieces of 3, 3 and 6; of 15 characters the last three fall outside
        // the pieces.
        return first > telephone.size() ? std::string() : telephone.substr(first, count);
    };
    return {part(0, 3), part(3, 3), part(6, 6)};
}

const std::string SampleFile = [] {
    std::string text = "Kursofon settings\r\n\xEF\xBB\xBFnote\r\n\r\n";
    const char* lines[] = {"+48601234567",
                           "",
                           "interval (ms):",
                           "600000",
                           "",
                           "mail:",
                           "jan@example.pl",
                           "",
                           "server:",
                           "smtp.example.pl",
                           "",
                           "user:",
                           "jan",
                           "",
                           "password:",
                           "old secret",
                           "",
                           "symbols:",
                           "FW20Z26",
                           "KGHM",
                           "PKOBP",
                           "",
                           "",
                           ""};
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text + "after 27: notes of my own\r\n\x1A junk";
}();

TEST(SettingsWriter, WhatIsWrittenIsReadBackExactlyAndOtherLinesKeepTheirBytes) {
    struct Row {
        std::string name;
        std::string existing;
        SettingsValues values;
    };
    std::vector<Row> rows;
    const auto add = [&](std::string name, std::string existing, SettingsValues values) {
        rows.push_back({std::move(name), std::move(existing), std::move(values)});
    };
    const std::array<std::string, 6> someTickers = {"FW20Z26", "KGHM", "", "", "", "PKN"};
    add("a new file", "",
        Values("+48601234567", "600000", "a@b.pl", "smtp.b.pl:465", "a", "pw", someTickers));
    add("the sample, spaces at either end", SampleFile,
        Values(" +48601234567", " 600000", " a@b.pl ", "smtp.b.pl ", " user", " pass word ",
               {" FW20Z26", "KGHM ", " ", "", "", ""}));
    add("empty fields", SampleFile, Values("", "600000", "", "", "", "", {}));
    add("a long value", SampleFile,
        Values("+48601234567", "3600000", std::string(10'000, 'm') + "@b.pl", "s", "u",
               std::string(5'000, 'p'), someTickers));
    // The interval travels as text: it must come back as $927C0, not as the 600000 it stands for.
    add("a hexadecimal interval", SampleFile,
        Values("+48601234567", "$927C0", "a@b.pl", "s", "u", "", someTickers));
    add("a telephone number of 15 characters", SampleFile,
        Values("+48601234567890", "0x927C0", "a@b.pl", "s", "u", "", someTickers));
    // The literal is split after \xF3 because the d that follows is a hexadecimal digit and would
    // be read as part of the escape.
    add("8-bit bytes", SampleFile,
        Values("+48601234567", "-5",
               "\xB3\xF3"
               "d\xBC@b.pl",
               "s", "u\xEA", "h\xB3o", someTickers));
    add("lines ended by LF", "one\ntwo\nthree\n+48\n\n\n600000\n",
        Values("+48601234567", "600000", "a@b.pl", "s", "u", "p", someTickers));
    add("lines ended by a lone CR", "one\rtwo\rthree\r+48\r",
        Values("+48601234567", "600000", "a@b.pl", "s", "u", "p", someTickers));
    add("a file of ten lines, the last without an end", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8",
        Values("+48601234567", "600000", "a@b.pl", "s", "u", "p", someTickers));
    add("a Ctrl-Z in line 22",
        SampleFile.substr(0, SampleFile.find("FW20Z26") + 2) + "\x1A"
                                                               "Z26\r\nKGHM\r\n",
        Values("+48601234567", "600000", "a@b.pl", "s", "u", "p", someTickers));
    add("27 lines, the last without an end", SampleFile.substr(0, SampleFile.find("after") - 2),
        Values("+48601234567", "600000", "a@b.pl", "s", "u", "p", someTickers));

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TempDir folder;
        const auto path = (folder.Path() / "data.dat").string();
        // With no old text no file is made, and the read below starts from a missing path, which
        // gives empty text.
        if (!row.existing.empty())
            folder.Write("data.dat", row.existing);
        const SecretText before = ReadWholeSettingsFile(path.c_str());
        const RewrittenSettings rewritten = RewriteSettings(before.View(), row.values);
        ReplaceFileWhole(path.c_str(), rewritten.text.View());

        SettingsRead read;
        ReadSettingsFile(read, path.c_str());
        const SettingsValues& v = row.values;
        EXPECT_EQ(read.telephonePieces, Pieces(v.telephone));
        EXPECT_EQ(read.intervalText, v.interval);
        EXPECT_EQ(read.mailAddress, v.mailAddress);
        EXPECT_EQ(read.smtpServer, v.smtpServer);
        EXPECT_EQ(read.smtpUser, v.smtpUser);
        ASSERT_TRUE(read.smtpPassword);
        EXPECT_TRUE(*read.smtpPassword == v.smtpPassword.View());
        EXPECT_EQ(read.tickers, v.tickers);
        EXPECT_EQ(read.tickersRead, 6);

        // Every line the reader does not use keeps its bytes, its line end included.
        const std::string text = ReadBytes(path);
        // The comparison stops at the first Ctrl-Z. Without one, find gives npos and substr takes
        // the whole text.
        const auto oldLines = PhysicalLines(row.existing.substr(0, row.existing.find('\x1A')));
        const auto newLines = PhysicalLines(text.substr(0, text.find('\x1A')));
        const auto isUsed = [](std::size_t n) {
            return n == 4 || n == 7 || n == 10 || n == 13 || n == 16 || n == 19 ||
                   (n >= 22 && n <= 27);
        };
        for (std::size_t n = 1; n <= oldLines.size(); ++n) {
            SCOPED_TRACE("line " + std::to_string(n));
            ASSERT_LE(n, newLines.size());
            const std::string& old = oldLines[n - 1];
            const std::string& now = newLines[n - 1];
            const bool oldEnded = old.back() == '\r' || old.back() == '\n';
            // Just the length of the old line is compared, because a last line without an end may
            // gain one: "8" may become "8" CR LF once more lines follow it.
            if (!isUsed(n) && (oldEnded || n == oldLines.size())) {
                EXPECT_EQ(now.substr(0, old.size()), old);
            }
        }
        // What a Ctrl-Z hid stays, after line 27.
        if (const auto stop = row.existing.find('\x1A'); stop != std::string::npos) {
            // The first Ctrl-Z in the new text must be the old one, since a value containing that
            // byte is refused.
            EXPECT_EQ(text.substr(text.find('\x1A')), row.existing.substr(stop));
            EXPECT_GE(newLines.size(), 27u);
        }
        EXPECT_EQ(rewritten.changes.size(), row.name == "a Ctrl-Z in line 22" ? 1u : 0u);
    }
}

TEST(SettingsWriter, AValueThatNoLineCanHoldIsRefused) {
    // A CR or LF would make two lines of the value and shift those below it; a Ctrl-Z would hide
    // the rest of the file from the reader.
    for (const std::string& bad : {"a\rb"s, "a\nb"s, "a\x1A"s}) {
        SCOPED_TRACE(bad);
        SettingsValues values;
        values.smtpServer = bad;
        EXPECT_THROW(RewriteSettings("", values), EConvertError);
    }
}

TEST(SettingsWriter, ANewFileIsPrivateAnExistingOneKeepsItsPermissionsALinkStays) {
    const TempDir folder;
    const auto fresh = (folder.Path() / "new.dat").string();
    ReplaceFileWhole(fresh.c_str(), "x");
    EXPECT_EQ(std::filesystem::status(fresh).permissions(), std::filesystem::perms(0600));

    // The mode is set by hand because the umask has a say in that of a new file. 0644 differs from
    // the 0600 of a fresh file, so a writer that gave its own mode to the replacement would be
    // noticed.
    const auto shared = folder.Write("shared.dat", "old").string();
    ::chmod(shared.c_str(), 0644);
    ReplaceFileWhole(shared.c_str(), "new");
    EXPECT_EQ(std::filesystem::status(shared).permissions(), std::filesystem::perms(0644));
    EXPECT_EQ(ReadBytes(shared), "new");

    const auto link = folder.Path() / "data.dat";
    std::filesystem::create_symlink(shared, link);
    // A rename onto the link's own path would replace the link by a regular file and leave
    // shared.dat with its old text, so both are checked.
    ReplaceFileWhole(link.c_str(), "through the link");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(shared), "through the link");
    // The three are new.dat, shared.dat and the link data.dat.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              3); // no file of the writer's left over
}

TEST(SettingsWriter, OnlyARegularFileIsRead) {
    const TempDir folder;
    // A missing file is no error but empty text, which is how a first save begins.
    EXPECT_TRUE(ReadWholeSettingsFile((folder.Path() / "none").c_str()).Empty());
    EXPECT_THROW(ReadWholeSettingsFile(folder.Path().c_str()), EInOutError);
    // Nobody has the FIFO open for writing, so an ordinary blocking open would hang the test here
    // instead of throwing.
    const auto fifo = folder.Path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(ReadWholeSettingsFile(fifo.c_str()), EInOutError);
}

// A writer killed at any moment of its write: the file is always the old one or the new one
// whole. The files are large (4 MiB), so that the kills land inside the write too, at moments
// further and further apart, until the writer has finished a few times before its kill.
TEST(SettingsWriter, AWriterEndedAtAnyPointLeavesTheOldFileOrTheNewOneWhole) {
    const TempDir folder;
    const auto path = (folder.Path() / "data.dat").string();
    // The texts differ in letter and in length, 4194304 against 4194305 bytes, so neither a
    // mixture nor a shortened file can pass for one of them.
    const std::string oldText(4 << 20, 'o'), newText((4 << 20) + 1, 'n');
    int old = 0, whole = 0;
    auto after = std::chrono::microseconds(100);
    // The wait grows by a quarter each time: 100, 125, 156 microseconds and so on. Three finished
    // writes end the loop, and 60 attempts bound it on a slow machine.
    for (int attempt = 0; attempt < 60 && whole < 3; ++attempt, after = after * 5 / 4) {
        // Puts the old text back, since a writer that finished in the last round left the new one.
        ReplaceFileWhole(path.c_str(), oldText);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // The child leaves by _exit, which runs no destructors or exit handlers and flushes no
            // output buffers copied from the parent by fork.
            ReplaceFileWhole(path.c_str(), newText);
            ::_exit(0);
        }
        std::this_thread::sleep_for(after);
        ::kill(writer, SIGKILL);
        // kill returns before the child is gone. Waiting for it makes sure that nothing touches
        // the file any more when it is read, and leaves no zombie.
        int status = 0;
        ::waitpid(writer, &status, 0);
        const std::string now = ReadBytes(path);
        // Compared inside ASSERT_TRUE so that a failure prints the attempt and not megabytes of
        // text.
        ASSERT_TRUE(now == oldText || now == newText) << "attempt " << attempt;
        (now == oldText ? old : whole) += 1;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            if (entry.path() != path)
                std::filesystem::remove(entry.path()); // what a killed writer left behind
    }
    // Killed before the rename and after it, both.
    EXPECT_GT(old, 0);
    EXPECT_GT(whole, 0);
}

} // namespace
} // namespace kursofon
