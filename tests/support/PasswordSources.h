#pragma once

#include "secret/SecretStore.h"
#include "support/GnomeKeyring.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kursofon::test {

// Where a row of a test puts the SMTP password besides line 19: the systemd credential
// smtp-password (its file's contents; none: no such file), GNOME Keyring running or not, and the
// password the store holds.
struct PasswordSources {
    std::optional<std::string> credential;
    bool keyringRunning = false;
    std::optional<std::string> stored;
};

// The sources of one row, in place for as long as it lives: CREDENTIALS_DIRECTORY names a fresh
// folder, which holds the credential if there is one; the keyring, if running, is a fresh one,
// holding the stored password under key.
class PasswordSourcesInPlace {
public:
    PasswordSourcesInPlace(const PasswordSources& sources, const SecretStoreKey& key) {
        environment_.Set("CREDENTIALS_DIRECTORY", credentials_.Path().string());
        if (sources.credential)
            credentials_.Write("smtp-password", *sources.credential);
        if (sources.keyringRunning)
            keyring_.emplace();
        if (sources.stored)
            StoreInSecretStore(key, *sources.stored);
    }

    const std::filesystem::path& CredentialsFolder() const { return credentials_.Path(); }

private:
    TempDir credentials_;
    ScopedEnvironment environment_;
    std::optional<GnomeKeyring> keyring_;
};

} // namespace kursofon::test
