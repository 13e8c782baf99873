/*
 * Asks FindSmtpPassword where a send would get its password and words the answer by its origin, as
 * lines ready to print that name the place and not the password.
 */
#include "cli/PasswordCheck.h"

#include "base/EscapedText.h"
#include "base/SettingsFile.h"
#include "secret/SmtpPasswordSource.h"
#include "secret/SystemdCredential.h"

namespace kursofon {

std::string PasswordCheckText(const SecretText& settingsPassword, const std::string& server,
                              const std::string& user) {
    const std::string label = "SMTP password:   ";
    // Blanks as wide as the label, so that a second line starts under the text of the first.
    const std::string more = "                 ";
    const FoundPassword found = FindSmtpPassword(settingsPassword, {server, user});
    switch (found.origin) {
    case PasswordOrigin::SettingsFile:
        return label + "line 19 of " + SettingsFileName + ", in plain text\n" + more +
               "to move it: run kursofon --set-password, then empty line 19\n";
    case PasswordOrigin::SystemdCredential:
        // The path is asked for separately from the search; when there is none, the parentheses
        // stay empty.
        return label + "the systemd credential " + std::string(SmtpPasswordCredential) + " (" +
               EscapeControls(CredentialPath(SmtpPasswordCredential).value_or(""),
                              LineBreaks::Escaped) +
               ")\n";
    case PasswordOrigin::SecretStore:
        // Line breaks in either name are escaped too, so this answer stays on one line.
        return label + "the secret store, for \"" + EscapeControls(user, LineBreaks::Escaped) +
               "\" on \"" + EscapeControls(server, LineBreaks::Escaped) + "\"\n";
    case PasswordOrigin::None:
        break;
    }
    // The reason may quote the secret service.
    return label + "none\n" + more + EscapeControls(found.whyNone, LineBreaks::Escaped) + "\n";
}

} // namespace kursofon
