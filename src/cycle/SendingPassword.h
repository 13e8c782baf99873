#pragma once

#include "smtp/TIdSMTP.h"

#include <string>

namespace kursofon {

// Gives IdSMTP1 the password of a send: settingsPassword (line 19) when it holds one; when it is
// empty, the way to take one from the systemd credential or the secret store at the moment the
// server asks for the login, keyed by server and user (lines 13 and 16). A send that finds none
// fails there with the reason and the command that stores one.
void ArrangeSmtpPassword(TIdSMTP& IdSMTP1, const std::string& settingsPassword,
                         const std::string& server, const std::string& user);

} // namespace kursofon
