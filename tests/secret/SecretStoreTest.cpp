// The secret store against GNOME Keyring on a private session bus: the test program runs under
// dbus-run-session, and each test starts the daemon itself.
#include "secret/SecretStore.h"
#include "base/Errors.h"
#include "support/GnomeKeyring.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kursofon {
namespace {

using namespace std::chrono_literals;
using test::GnomeKeyring;

const SecretStoreKey Key{"smtp.example.pl:587", "trader"};

// The message of the error call throws.
std::string ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception& error) {
        return error.Message();
    }
    ADD_FAILURE() << "no error";
    return {};
}

TEST(SecretStore, StoresLooksUpReplacesAndRemoves) {
    const GnomeKeyring keyring;
    EXPECT_EQ(LookUpInSecretStore(Key), std::nullopt);
    EXPECT_FALSE(RemoveFromSecretStore(Key));
    StoreInSecretStore(Key, "Pa55 word");
    EXPECT_EQ(LookUpInSecretStore(Key), "Pa55 word");
    StoreInSecretStore(Key, "another one");
    EXPECT_EQ(LookUpInSecretStore(Key), "another one");
    EXPECT_TRUE(RemoveFromSecretStore(Key));
    EXPECT_EQ(LookUpInSecretStore(Key), std::nullopt);
    EXPECT_FALSE(RemoveFromSecretStore(Key));
}

// Lines 13 and 16 are taken as written: each server and user has a password of its own, spaces
// and bytes of an 8-bit code page included, and a password may hold any byte.
TEST(SecretStore, EachServerAndUserHasItsOwn) {
    const GnomeKeyring keyring;
    struct Row {
        SecretStoreKey key;
        std::string password;
    };
    const std::vector<Row> rows = {
        {{"smtp.example.pl:587", "trader"}, "first"},
        {{"smtp.example.pl:587", "trader "}, "a trailing space"},
        {{"smtp.example.pl", "trader"}, "no port"},
        {{"smtp.example.pl:587", ""}, "no user"},
        {{"smtp.example.pl:587", "tr\xb9"
                                 "der"},
         "a user in Windows-1250"},
        {{"[2001:db8::1]:587", "trader@example.pl"}, std::string("any\0byte\xff", 9)},
        {{"smtp.example.pl:587", "\xc5\x82ukasz"}, "a user in UTF-8"},
    };
    for (const Row& row : rows)
        StoreInSecretStore(row.key, row.password);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key.server + " " + row.key.user);
        EXPECT_EQ(LookUpInSecretStore(row.key), row.password);
    }
    EXPECT_TRUE(RemoveFromSecretStore(rows.front().key));
    EXPECT_EQ(LookUpInSecretStore(rows.front().key), std::nullopt);
    EXPECT_EQ(LookUpInSecretStore(rows.back().key), rows.back().password);
}

TEST(SecretStore, LockedStoreThatWillNotUnlockRefusesEverything) {
    GnomeKeyring keyring;
    StoreInSecretStore(Key, "Pa55 word");
    keyring.Lock();
    EXPECT_EQ(ErrorOf([] { LookUpInSecretStore(Key); }), StoreLockedReason);
    EXPECT_EQ(ErrorOf([] { StoreInSecretStore(Key, "another"); }), StoreLockedReason);
    EXPECT_EQ(ErrorOf([] { RemoveFromSecretStore(Key); }), StoreLockedReason);
}

TEST(SecretStore, NoSecretServiceOnTheBus) {
    EXPECT_EQ(ErrorOf([] { LookUpInSecretStore(Key); }), NoSecretServiceReason);
    EXPECT_EQ(ErrorOf([] { StoreInSecretStore(Key, "Pa55 word"); }), NoSecretServiceReason);
    EXPECT_EQ(ErrorOf([] { RemoveFromSecretStore(Key); }), NoSecretServiceReason);
}

// A store that has stopped answering holds a call no longer than its time-out (a second more
// for the cancelled step to end), and the next call after it is served again.
TEST(SecretStore, StoreThatDoesNotAnswerIsGivenUpOnInTime) {
    GnomeKeyring keyring;
    StoreInSecretStore(Key, "Pa55 word");
    keyring.Freeze();
    const std::vector<std::pair<std::string, std::function<void()>>> calls = {
        {"look-up", [] { LookUpInSecretStore(Key, 2s); }},
        {"store", [] { StoreInSecretStore(Key, "another", 2s); }},
        {"removal", [] { RemoveFromSecretStore(Key, 2s); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ErrorOf(call), "The secret store did not answer within 2 seconds.");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    }
    keyring.Thaw();
    EXPECT_EQ(LookUpInSecretStore(Key), "Pa55 word");
}

} // namespace
} // namespace kursofon
