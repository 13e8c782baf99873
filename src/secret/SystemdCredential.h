#pragma once

#include "base/SecretText.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kursofon {

// The credential that a systemd unit passes the SMTP password in (LoadCredentialEncrypted=,
// SetCredentialEncrypted= and the like).
inline constexpr std::string_view SmtpPasswordCredential = "smtp-password";

// The most bytes a credential may hold here: far above any password, far below what would hurt.
inline constexpr std::size_t CredentialSizeLimit = 65536;

// Where credential name lies: in the folder systemd names in $CREDENTIALS_DIRECTORY for a unit
// that passes credentials. Nothing when that variable is unset or empty.
std::optional<std::string> CredentialPath(std::string_view name);

// The contents of credential name, less one line end (LF or CR LF) at its end, such as `echo`
// leaves on what it pipes into `systemd-creds encrypt`. Nothing when the process has no
// credentials or not this one. Throws Exception when the file is there but cannot be read, is
// not a plain file, is empty or holds more than CredentialSizeLimit bytes; the message names the
// file, never what it holds.
std::optional<SecretText> ReadSystemdCredential(std::string_view name);

} // namespace kursofon
