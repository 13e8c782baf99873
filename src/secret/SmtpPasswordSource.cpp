/*
 * Tries the password sources in a fixed order and stops at the first that settles the matter, so
 * the secret store is contacted only when the settings and the credential both have nothing. A
 * credential that is there but unusable also ends the search, with None. The reasons are joined
 * from fragments that name the sources already ruled out.
 */
#include "secret/SmtpPasswordSource.h"

#include "base/Errors.h"
#include "base/SettingsFile.h"
#include "base/StopRequest.h"
#include "secret/SystemdCredential.h"

#include <optional>
#include <utility>

namespace kursofon {
namespace {

// How every reason for None begins.
std::string Missing() {
    return std::string("No SMTP password: line 19 of ") + SettingsFileName + " is empty";
}

// Starts with a comma and has no full stop, because it continues Missing() and a clause about the
// store follows it.
std::string NoCredential() {
    return ", there is no systemd credential " + std::string(SmtpPasswordCredential);
}

FoundPassword Found(PasswordOrigin origin, SecretText password) {
    FoundPassword found;
    found.origin = origin;
    found.password = std::move(password);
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
        std::optional<SecretText> credential = ReadSystemdCredential(SmtpPasswordCredential);
        if (!credential)
            return std::nullopt;
        return Found(PasswordOrigin::SystemdCredential, std::move(*credential));
    } catch (const Exception& error) {
        // NoCredential() is left out here: the credential exists, and the error says what is wrong
        // with it.
        return None(Missing() + ". " + error.Message());
    }
}

FoundPassword FromSecretStore(const SecretStoreKey& key, std::chrono::milliseconds timeout) {
    try {
        std::optional<SecretText> stored = LookUpInSecretStore(key, timeout);
        if (stored)
            return Found(PasswordOrigin::SecretStore, std::move(*stored));
    } catch (const ECutShort&) {
        // Caught ahead of Exception so that a stop leaves FindSmtpPassword as an exception and is
        // not turned into None.
        throw; // the program is stopping: no reason to give
    } catch (const Exception& error) {
        return None(Missing() + NoCredential() + ", and the secret store cannot be asked. " +
                    error.Message());
    }
    return None(Missing() + NoCredential() + ", and the secret store holds none for \"" + key.user +
                "\" on \"" + key.server + "\" (store it with: kursofon --set-password).");
}

} // namespace

FoundPassword FindSmtpPassword(const SecretText& settingsPassword, const SecretStoreKey& key,
                               std::chrono::milliseconds storeTimeout) {
    if (!settingsPassword.Empty())
        return Found(PasswordOrigin::SettingsFile, settingsPassword.Copy());
    if (std::optional<FoundPassword> credential = FromCredential())
        return std::move(*credential);
    return FromSecretStore(key, storeTimeout);
}

SecretText SmtpPasswordForSending(const SecretText& settingsPassword, const SecretStoreKey& key) {
    FoundPassword found = FindSmtpPassword(settingsPassword, key);
    // The origin decides, not the password's length: a store entry with an empty password still
    // counts as found.
    if (found.origin == PasswordOrigin::None)
        throw Exception(found.whyNone);
    // A member is not moved implicitly on return, so the move is spelled out.
    return std::move(found.password);
}

} // namespace kursofon
