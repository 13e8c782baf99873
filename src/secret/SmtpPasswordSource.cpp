#include "secret/SmtpPasswordSource.h"

#include "base/Errors.h"
#include "base/SettingsFile.h"
#include "base/StopRequest.h"
#include "base/Wipe.h"
#include "secret/SystemdCredential.h"

#include <optional>
#include <utility>

namespace kursofon {
namespace {

// How every reason for None begins.
std::string Missing() {
    return std::string("No SMTP password: line 19 of ") + SettingsFileName + " is empty";
}

std::string NoCredential() {
    return ", there is no systemd credential " + std::string(SmtpPasswordCredential);
}

FoundPassword Found(PasswordOrigin origin, const std::string& password) {
    FoundPassword found;
    found.origin = origin;
    found.password = password;
    return found;
}

FoundPassword None(std::string whyNone) {
    FoundPassword found;
    found.whyNone = std::move(whyNone);
    return found;
}

// The credential's password; None with the reason when it is there but cannot be used; nothing
// when the process has no such credential.
std::optional<FoundPassword> FromCredential() {
    try {
        std::optional<std::string> credential = ReadSystemdCredential(SmtpPasswordCredential);
        if (!credential)
            return std::nullopt;
        const WipedOnExit wiped(*credential);
        return Found(PasswordOrigin::SystemdCredential, *credential);
    } catch (const Exception& error) {
        return None(Missing() + ". " + error.Message());
    }
}

FoundPassword FromSecretStore(const SecretStoreKey& key, std::chrono::milliseconds timeout) {
    try {
        std::optional<std::string> stored = LookUpInSecretStore(key, timeout);
        if (stored) {
            const WipedOnExit wiped(*stored);
            return Found(PasswordOrigin::SecretStore, *stored);
        }
    } catch (const ECutShort&) {
        throw; // the program is stopping: no reason to give
    } catch (const Exception& error) {
        return None(Missing() + NoCredential() + ", and the secret store cannot be asked. " +
                    error.Message());
    }
    return None(Missing() + NoCredential() + ", and the secret store holds none for \"" + key.user +
                "\" on \"" + key.server + "\" (store it with: kursofon --set-password).");
}

} // namespace

FoundPassword::~FoundPassword() {
    Wipe(password);
}

FoundPassword FindSmtpPassword(const std::string& settingsPassword, const SecretStoreKey& key,
                               std::chrono::milliseconds storeTimeout) {
    if (!settingsPassword.empty())
        return Found(PasswordOrigin::SettingsFile, settingsPassword);
    if (std::optional<FoundPassword> credential = FromCredential())
        return std::move(*credential);
    return FromSecretStore(key, storeTimeout);
}

std::string SmtpPasswordForSending(const std::string& settingsPassword, const SecretStoreKey& key) {
    FoundPassword found = FindSmtpPassword(settingsPassword, key);
    if (found.origin == PasswordOrigin::None)
        throw Exception(found.whyNone);
    return std::move(found.password);
}

} // namespace kursofon
