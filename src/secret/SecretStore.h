#pragma once

#include "base/SecretText.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kursofon {

// Where the desktop's secret store (the Secret Service of GNOME Keyring, KWallet or KeePassXC)
// keeps the SMTP password: under the program's own schema, keyed by the server and the user name
// exactly as lines 13 and 16 of the settings file give them.
struct SecretStoreKey {
    std::string server;
    std::string user;
};

// The schema the store files the password under (its "xdg:schema" attribute).
inline constexpr const char* SecretStoreSchemaName = "pl.kursofon.Kursofon";

// How long one call into the store may take, an unlock prompt answered by the user included:
// as long as the mail server gets for one reply.
inline constexpr std::chrono::milliseconds SecretStoreTimeout{60000};

// The calls below reach the store over the D-Bus session bus and block the calling thread, and
// nothing else, until it has answered or the timeout has passed; a store that is locked is asked
// to unlock, which may show its prompt. Each throws Exception with a one-line reason when the
// store cannot be used: no session bus, no secret service on it, locked and unlocking refused, no
// answer in time, or what the store itself said. No message carries the password.

// Stores password for key, in place of one stored before.
void StoreInSecretStore(const SecretStoreKey& key, std::string_view password,
                        std::chrono::milliseconds timeout = SecretStoreTimeout);

// The password stored for key; nothing when none is.
std::optional<SecretText>
LookUpInSecretStore(const SecretStoreKey& key,
                    std::chrono::milliseconds timeout = SecretStoreTimeout);

// Removes the password stored for key; false when there was none.
bool RemoveFromSecretStore(const SecretStoreKey& key,
                           std::chrono::milliseconds timeout = SecretStoreTimeout);

// How the reasons below begin, for the callers that tell them apart.
inline constexpr const char* NoSessionBusReason =
    "No secret service can be reached: there is no D-Bus session bus.";
inline constexpr const char* NoSecretServiceReason =
    "No secret service is running (such as GNOME Keyring, KWallet or KeePassXC).";
inline constexpr const char* StoreLockedReason =
    "The secret store is locked, and unlocking it was refused.";

} // namespace kursofon
