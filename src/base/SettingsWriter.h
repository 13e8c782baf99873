#pragma once

#include "base/SecretText.h"
#include "base/SettingsFile.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kursofon {

// The values of the lines the settings reader uses, as the user entered them, byte for byte.
struct SettingsValues {
    std::string telephone;              // line 4
    std::string interval;               // line 7, milliseconds as integer text
    std::string mailAddress;            // line 10
    std::string smtpServer;             // line 13
    std::string smtpUser;               // line 16
    SecretText smtpPassword;            // line 19; empty where the password is kept elsewhere
    std::array<std::string, 6> tickers; // lines 22 to 27
};

// A settings file's new text, and what had to change beyond the values for the reader to read
// them back: one sentence each, for the user.
struct RewrittenSettings {
    SecretText text; // holds line 19
    std::vector<std::string> changes;
};

// The settings file existing (empty for a new one) with the reader's lines set to values. Every
// other line keeps its bytes and its line end; lines added to reach line 27 end as the file's
// first line does (CR LF in a new file). A Ctrl-Z before the end of line 27 would hide the lines
// after it from the reader: it and what follows it move to after line 27. Throws EConvertError
// for a value that no line can hold (one with CR, LF or Ctrl-Z in it).
RewrittenSettings RewriteSettings(std::string_view existing, const SettingsValues& values);

// The settings file at path as it is now; empty when there is none. Throws EInOutError as the
// reader does for any other failure, and for anything but a regular file.
SecretText ReadWholeSettingsFile(const char* path = SettingsFileName);

// Replaces the file at path with text so that a crash at any moment leaves either the old file or
// the new one whole: a new file in the same folder, written and flushed to the disk, then renamed
// over the old one, and the folder flushed. A new file is readable by its owner alone (0600); an
// existing one keeps its permissions. A link is followed: the file it names is replaced. Throws
// EInOutError "I/O error <errno>" (or the open errors' texts), leaving the old file as it was.
void ReplaceFileWhole(const char* path, std::string_view text);

} // namespace kursofon
