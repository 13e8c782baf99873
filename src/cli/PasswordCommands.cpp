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

// Its texts name the server and the user only as Named gives them, escaped.
void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// shown: a text of its own, whose outside pieces are escaped already (Named).
int Fail(const std::string& shown) {
    std::string text = "kursofon: " + shown;
    if (!text.ends_with('\n'))
        text += '\n';
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    return 1;
}

// The error being handled, escaped: it may quote the settings file or what the secret service
// said; it names data.dat when that is no file.
int FailCaught() {
    return Fail(EscapeControls(ErrorBoxText(CaughtSettingsErrorMessage())));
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

// The server and the user as lines 13 and 16 give them, escaped for the terminal: the prompt and
// every message name them so.
std::string Named(const SecretStoreKey& key) {
    return "\"" + EscapeControls(key.user, LineBreaks::Escaped) + "\" on \"" +
           EscapeControls(key.server, LineBreaks::Escaped) + "\"";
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
        return FailCaught();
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
        return FailCaught();
    }
}

} // namespace kursofon
