#pragma once

#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <memory>
#include <string>

namespace kursofon::test {

// GNOME Keyring's secret service on the session bus of the test (a private one: the test program
// runs under dbus-run-session with private-session-bus.conf), its keyrings in a fresh folder, the
// login keyring made and unlocked with a test password. Answering when constructed; ended when
// destroyed.
class GnomeKeyring {
public:
    GnomeKeyring();
    ~GnomeKeyring();
    GnomeKeyring(const GnomeKeyring&) = delete;
    GnomeKeyring& operator=(const GnomeKeyring&) = delete;

    // Locks the login keyring, as a screen lock or a time-out does; there is no prompt on this
    // bus to unlock it again, so every request to unlock is refused.
    void Lock();
    // Stops the daemon where it stands (SIGSTOP), so that it answers nothing; and lets it go on.
    void Freeze();
    void Thaw();

private:
    TempDir home_;
    std::unique_ptr<ChildProcess> process_;
};

// Waits until nobody owns the secret service's name on the session bus.
void WaitUntilNoSecretService();

} // namespace kursofon::test
