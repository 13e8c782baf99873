#pragma once

#include "base/SecretText.h"

#include <string>

namespace kursofon {

// The lines of --check that say where a send would take the SMTP password from, without showing
// it: line 19 (with how to move it out of the file), the systemd credential, the secret store, or
// none and why. Asks the credential and the store as a send would.
std::string PasswordCheckText(const SecretText& settingsPassword, const std::string& server,
                              const std::string& user);

} // namespace kursofon
