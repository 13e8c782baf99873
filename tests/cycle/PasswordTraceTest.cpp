// Where the SMTP password has been, it leaves nothing behind: a send with the password from each
// of its three sources (line 19, the systemd credential, the secret store) against aiosmtpd, with
// the global allocator replaced by one that scans every block freed while a send runs. No freed
// block may hold the password or its Base64, and once the sends are over no block they left
// alive may either, but for the one copy of line 19 that the settings keep for the program's life.
// The password never passes through Qt, so only its bytes are looked for, not UTF-16.
#include "base/Errors.h"
#include "base/Settings.h"
#include "base/SettingsReader.h"
#include "cycle/PollCycle.h"
#include "secret/SecretStore.h"
#include "support/AiosmtpdServer.h"
#include "support/GnomeKeyring.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Static, never on the heap: the needles the allocator looks for.
constexpr const char* Password = "tr4ce Pa55:w0rd";
constexpr const char* PasswordBase64 = "dHI0Y2UgUGE1NTp3MHJk";

std::atomic<bool> armed{false};
std::atomic<int> tainted{0}; // freed blocks that held a needle
std::mutex tableMutex;
constexpr std::size_t TableSize = 1 << 20;
void* live[TableSize]; // the blocks allocated while armed and not yet freed

bool Holds(const void* block, std::size_t size, const char* needle) {
    const std::size_t length = std::strlen(needle);
    return size >= length && memmem(block, size, needle, length) != nullptr;
}

bool HoldsAny(const void* block, std::size_t size) {
    return Holds(block, size, Password) || Holds(block, size, PasswordBase64);
}

void Track(void* block) {
    const std::lock_guard lock(tableMutex);
    std::size_t slot = (reinterpret_cast<std::uintptr_t>(block) >> 4) % TableSize;
    while (live[slot] != nullptr)
        slot = (slot + 1) % TableSize;
    live[slot] = block;
}

void Untrack(void* block) {
    const std::lock_guard lock(tableMutex);
    std::size_t slot = (reinterpret_cast<std::uintptr_t>(block) >> 4) % TableSize;
    for (std::size_t tries = 0; tries < TableSize && live[slot] != nullptr; ++tries) {
        if (live[slot] == block) {
            live[slot] = nullptr;
            // Re-places the entries after it that may have probed past this slot.
            for (std::size_t next = (slot + 1) % TableSize; live[next] != nullptr;
                 next = (next + 1) % TableSize) {
                void* moved = live[next];
                live[next] = nullptr;
                std::size_t place = (reinterpret_cast<std::uintptr_t>(moved) >> 4) % TableSize;
                while (live[place] != nullptr)
                    place = (place + 1) % TableSize;
                live[place] = moved;
            }
            return;
        }
        slot = (slot + 1) % TableSize;
    }
}

// While set, every read of a whole chunk of the settings file after the first fails, as a disk
// that gives up half-way would.
std::atomic<bool> failLaterChunks{false};
std::atomic<int> chunksRead{0};

} // namespace

// The test's own read(), in place of the C library's, for the reads above.
extern "C" ssize_t read(int fd, void* buffer, std::size_t count) {
    if (failLaterChunks && count == kursofon::SettingsFile::ChunkSize && chunksRead++ > 0) {
        errno = EIO;
        return -1;
    }
    return syscall(SYS_read, fd, buffer, count);
}

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    if (armed)
        Track(block);
    return block;
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

// The non-throwing forms too: left to the sanitizer's own, a block they give would come back to
// the delete below (Google Test frees them so) and be reported as a mismatch.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}

void operator delete(void* block) noexcept {
    if (block == nullptr)
        return;
    if (armed && HoldsAny(block, malloc_usable_size(block)))
        ++tainted;
    Untrack(block);
    std::free(block);
}

void operator delete[](void* block) noexcept {
    operator delete(block);
}

void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    operator delete(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
    operator delete(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
    operator delete(block);
}

namespace kursofon::test {
namespace {

// Live blocks that hold a needle, but for the one at allowed.
int TaintedLiveBlocks(const void* allowed) {
    const std::lock_guard lock(tableMutex);
    int count = 0;
    for (void* block : live)
        if (block != nullptr && block != allowed && HoldsAny(block, malloc_usable_size(block)))
            ++count;
    return count;
}

// data.dat for the server on port, with line19 as the password and line7 as the interval, and
// line 20 (skipped) tail bytes long; written without the heap.
void WriteSettings(const TempDir& folder, std::uint16_t port, const char* line19,
                   const char* line7 = "600000", std::size_t tail = 0) {
    const std::string path = (folder.Path() / "data.dat").string();
    const std::string server = "127.0.0.1:" + std::to_string(port);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (int line = 1; line <= 27; ++line) {
        const char* value = line == 4    ? "486011002003"
                            : line == 7  ? line7
                            : line == 10 ? "kursofon@example.com"
                            : line == 13 ? server.c_str()
                            : line == 16 ? "trader"
                            : line == 19 ? line19
                            : line == 22 ? "FW20Z26"
                                         : "";
        std::fputs(value, file);
        for (std::size_t at = 0; line == 20 && at < tail; ++at)
            std::fputc('x', file);
        std::fputs("\r\n", file);
    }
    std::fclose(file);
}

TEST(PasswordTrace, NoFreedBlockHoldsThePasswordFromAnySource) {
    const GnomeKeyring keyring;
    const AiosmtpdServer smtp("trader", Password);
    StoreInSecretStore({"127.0.0.1:" + std::to_string(smtp.Port()), "trader"}, Password);
    const TempDir folder, credentials;
    {
        const std::string path = (credentials.Path() / "smtp-password").string();
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs(Password, file);
        std::fclose(file);
    }
    enum class Source { Line19, Credential, Store };
    int sent = 0;
    for (const Source source : {Source::Line19, Source::Credential, Source::Store}) {
        SCOPED_TRACE(static_cast<int>(source));
        ScopedEnvironment environment;
        environment.Unset("CREDENTIALS_DIRECTORY");
        if (source == Source::Credential)
            environment.Set("CREDENTIALS_DIRECTORY", credentials.Path().string());
        WriteSettings(folder, smtp.Port(), source == Source::Line19 ? Password : "");
        const std::string settingsPath = (folder.Path() / "data.dat").string();

        armed = true;
        {
            SettingsRead read;
            ReadSettingsFile(read, settingsPath.c_str());
            SetProgramWideSettings(read);
            TIdSMTP IdSMTP1;
            TIdMessage IdMessage1;
            const CycleRecord record =
                SendNow("FW20Z26,1,100000,2455\r\n", "486011002003@text.plusgsm.pl",
                        {MailAddress, SmtpServer, SmtpUser, SmtpPassword}, IdMessage1, IdSMTP1);
            EXPECT_TRUE(record.sent) << (record.error ? record.error->message : "");
        }
        armed = false;
        EXPECT_TRUE(smtp.Message(++sent).has_value());
        EXPECT_EQ(tainted.exchange(0), 0);
        // Only line 19's own copy, kept in the settings for the sends to come.
        EXPECT_EQ(TaintedLiveBlocks(SmtpPassword.Data()), 0);
    }
    SmtpPassword.Clear();
    EXPECT_EQ(TaintedLiveBlocks(nullptr), 0);
}

// A settings file that fails after the chunk holding line 19 has been read (a line 7 that is no
// number, a read error on the next chunk): the reading stops there, and no freed block holds
// the password either.
TEST(PasswordTrace, SettingsFileThatFailsLeavesNoPasswordBehind) {
    const TempDir folder;
    const std::string settingsPath = (folder.Path() / "data.dat").string();
    struct Row {
        const char* name;
        const char* line7;
        std::size_t tail;
        bool readError;
    };
    for (const Row& row : {Row{"line 7 is no number", "ten minutes", 0, false},
                           Row{"a read error after the first chunk", "600000", 100000, true}}) {
        SCOPED_TRACE(row.name);
        WriteSettings(folder, 25, Password, row.line7, row.tail);
        chunksRead = 0;
        failLaterChunks = row.readError;
        armed = true;
        {
            SettingsRead read;
            EXPECT_ANY_THROW(ReadSettingsFile(read, settingsPath.c_str()));
        }
        armed = false;
        failLaterChunks = false;
        EXPECT_EQ(tainted.exchange(0), 0);
        EXPECT_EQ(TaintedLiveBlocks(nullptr), 0);
    }
}

} // namespace
} // namespace kursofon::test
