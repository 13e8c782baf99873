#pragma once

#include "secret/SecretStore.h"

#include <chrono>
#include <string>

namespace kursofon {

// Where the SMTP password of a send comes from.
enum class PasswordOrigin {
    SettingsFile,      // line 19 of the settings file, in plain text
    SystemdCredential, // the credential smtp-password that systemd passed to the service
    SecretStore,       // the desktop's secret store, where kursofon --set-password puts it
    None,
};

// The password a send would use and where it came from.
struct FoundPassword {
    PasswordOrigin origin = PasswordOrigin::None;
    SecretText password; // empty with None
    // With None, one line: what is missing, or why a source could not be read, and what to do.
    std::string whyNone;
};

// The SMTP password for a send: settingsPassword (line 19) when it is not empty; otherwise the
// systemd credential smtp-password when the process has one; otherwise what the secret store
// holds for key. The store is asked anew on every call, so that one unlocked after the program
// started is found, and never for longer than storeTimeout. Never throws for a source that fails:
// that gives None and its reason.
FoundPassword FindSmtpPassword(const SecretText& settingsPassword, const SecretStoreKey& key,
                               std::chrono::milliseconds storeTimeout = SecretStoreTimeout);

// FindSmtpPassword's password; throws Exception with its reason when there is none.
SecretText SmtpPasswordForSending(const SecretText& settingsPassword, const SecretStoreKey& key);

} // namespace kursofon
