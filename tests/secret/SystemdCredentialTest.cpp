// The systemd credential as a unit passes it: a file in the folder $CREDENTIALS_DIRECTORY names.
#include "secret/SystemdCredential.h"
#include "base/Errors.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace kursofon {
namespace {

using test::ScopedEnvironment;
using test::TempDir;

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the caller goes on to read it.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(SystemdCredential, ReadsTheCredentialLessOneLineEnd) {
    struct Row {
        std::string name;
        std::optional<std::string> contents; // none: no such file
        // No value means that no credential was passed, which is an ordinary result and not an
        // error.
        std::optional<std::string> read;
    };
    // At most one line end goes, and CR LF counts as one: "Pa55\n\n" keeps its first LF, while a
    // CR without an LF is part of the password. The explicit lengths 4 and 3 keep the NUL byte, at
    // which a plain literal would be cut short. A credential of exactly CredentialSizeLimit bytes
    // is still accepted.
    const std::vector<Row> rows = {
        {"none passed", std::nullopt, std::nullopt},
        {"as written", "Pa55 word", "Pa55 word"},
        {"echo's line end", "Pa55 word\n", "Pa55 word"},
        {"a Windows line end", "Pa55 word\r\n", "Pa55 word"},
        {"only one line end goes", "Pa55\n\n", "Pa55\n"},
        {"a lone CR stays", "Pa55\r", "Pa55\r"},
        {"spaces stay", " Pa55 ", " Pa55 "},
        {"any byte", std::string("P\0\xff\n", 4), std::string("P\0\xff", 3)},
        {"at the limit", std::string(CredentialSizeLimit, 'p'),
         std::string(CredentialSizeLimit, 'p')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TempDir folder;
        if (row.contents)
            folder.Write("smtp-password", *row.contents);
        ScopedEnvironment environment;
        environment.Set("CREDENTIALS_DIRECTORY", folder.Path().string());
        EXPECT_EQ(ReadSystemdCredential(SmtpPasswordCredential), row.read);
        // The path depends on the folder alone: the first row gets one too, though no file is
        // there.
        EXPECT_EQ(CredentialPath(SmtpPasswordCredential),
                  (folder.Path() / "smtp-password").string());
    }
}

TEST(SystemdCredential, NoFolderNoCredential) {
    // Null stands for an unset variable and "" for one set to nothing; both count as no folder.
    // The cast gives both list elements the type const char*, without which the loop would not
    // compile.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        ScopedEnvironment environment;
        if (value)
            environment.Set("CREDENTIALS_DIRECTORY", value);
        else
            environment.Unset("CREDENTIALS_DIRECTORY");
        EXPECT_EQ(CredentialPath(SmtpPasswordCredential), std::nullopt);
        EXPECT_EQ(ReadSystemdCredential(SmtpPasswordCredential), std::nullopt);
    }
}

// A credential that is there but cannot be used is an error that names the file, and never
// shows what the file holds.
TEST(SystemdCredential, UnusableCredentialIsAnErrorThatShowsNothingOfIt) {
    const std::string secret = "Pa55-secret";
    struct Row {
        std::string name;
        // Puts the unusable thing at the path it is given, as the folder exists only once the row
        // runs.
        std::function<void(const std::filesystem::path&)> make;
        std::string error; // after the path
    };
    // The large file is the 11 characters of the secret and then CredentialSizeLimit more, so it
    // is over the limit by 11. The secret stands first, where a message quoting the start of the
    // file would show it. Opening a FIFO for reading normally blocks until a writer comes, and
    // none ever does here.
    const std::vector<Row> rows = {
        {"empty", [](const auto& path) { WriteFile(path, ""); }, " is empty."},
        {"only a line end", [](const auto& path) { WriteFile(path, "\n"); }, " is empty."},
        {"too large",
         [&](const auto& path) { WriteFile(path, secret + std::string(CredentialSizeLimit, 'x')); },
         " holds more than 65536 bytes."},
        {"a folder", [](const auto& path) { std::filesystem::create_directory(path); },
         " is not a file."},
        {"a FIFO, which must not hang the send",
         [](const auto& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, " is not a file."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TempDir folder;
        const auto path = folder.Path() / "smtp-password";
        row.make(path);
        ScopedEnvironment environment;
        // The folder is passed with a slash at its end, yet the expected message has the path with
        // a single slash before the file name.
        environment.Set("CREDENTIALS_DIRECTORY", folder.Path().string() + "/");
        try {
            ReadSystemdCredential(SmtpPasswordCredential);
            ADD_FAILURE() << "no error";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), "The systemd credential " + path.string() + row.error);
            EXPECT_EQ(error.Message().find(secret), std::string::npos);
        }
    }
}

} // namespace
} // namespace kursofon
