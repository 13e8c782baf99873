#include "cli/PasswordCommands.h"

#include "base/CaughtError.h"
#include "base/ErrorBoxText.h"
#include "base/Errors.h"
#include "base/EscapedText.h"
#include "base/SettingsFile.h"
#include "base/SettingsReader.h"
#include "cli/PasswordInput.h"
#include "secret/SecretStore.h"

#include <cstdio>
#include <string>

namespace kursofon {
namespace {

// Both name the server and the user as line 13 and 16 give them, and the store's reasons quote
// what the secret service said: escaped on their way to the terminal.
void Print(const std::string& text) {
    const std::string shown = EscapeControls(text);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fflush(stdout);
}

int Fail(const std::string& message) {
    std::string text = "kursofon: " + EscapeControls(ErrorBoxText(message));
    if (!text.ends_with('\n'))
        text += '\n';
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    return 1;
}

// The settings that name the stored password, and whether line 19 holds one.
struct PasswordSettings {
    SecretStoreKey key;
    bool passwordInFile = false;
};

PasswordSettings ReadPasswordSettings() {
    SettingsRead read;
    ReadSettingsFile(read);
    PasswordSettings settings{{read.smtpServer.value_or(""), read.smtpUser.value_or("")},
                              read.smtpPassword && !read.smtpPassword->Empty()};
    if (settings.key.server.empty())
        throw Exception(std::string("Line 13 of ") + SettingsFileName +
                        " names no SMTP server, and the password is kept for a server and a user.");
    return settings;
}

std::string Named(const SecretStoreKey& key) {
    return "\"" + key.user + "\" on \"" + key.server + "\"";
}

} // namespace

int RunSetPassword() {
    try {
        const PasswordSettings settings = ReadPasswordSettings();
        const SecretText password =
            ReadPasswordLine("SMTP password for " + Named(settings.key) + ": ");
        if (password.Empty())
            return Fail("No password given; nothing was stored.");
        StoreInSecretStore(settings.key, password.View());
        Print("The SMTP password for " + Named(settings.key) + " is now in the secret store.\n");
        Print(settings.passwordInFile
                  ? std::string("Line 19 of ") + SettingsFileName +
                        " still holds a password, which comes first: empty that line.\n"
                  : std::string("Line 19 of ") + SettingsFileName +
                        " is empty, so every send takes it from there.\n");
        return 0;
    } catch (...) {
        return Fail(CaughtSettingsErrorMessage()); // names data.dat when it is no file
    }
}

int RunForgetPassword() {
    try {
        const PasswordSettings settings = ReadPasswordSettings();
        if (!RemoveFromSecretStore(settings.key))
            return Fail("The secret store holds no SMTP password for " + Named(settings.key) + ".");
        Print("The SMTP password for " + Named(settings.key) +
              " is no longer in the secret store.\n");
        return 0;
    } catch (...) {
        return Fail(CaughtSettingsErrorMessage()); // names data.dat when it is no file
    }
}

} // namespace kursofon
