/*
 * Sets the client's password and its password callback together, so neither survives from earlier
 * settings; the callback owns copies of server and user.
 */
#include "cycle/SendingPassword.h"

#include "secret/SmtpPasswordSource.h"

namespace kursofon {

void ArrangeSmtpPassword(TIdSMTP& IdSMTP1, const std::string& settingsPassword,
                         const std::string& server, const std::string& user) {
    IdSMTP1.Password = settingsPassword;
    IdSMTP1.TakePassword = nullptr;
    if (settingsPassword.empty())
        IdSMTP1.TakePassword = [key = SecretStoreKey{server, user}] {
            return SmtpPasswordForSending({}, key);
        };
}

} // namespace kursofon
