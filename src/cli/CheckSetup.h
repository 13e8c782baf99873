#pragma once

namespace kursofon {

// kursofon --check: reads data.dat with the window's reader, prints what it understood, fetches
// today's two files with the cycle's fetch, prints the report a cycle would build now, the
// symbols without a line, and whether a cycle now would send. Touches no mail server. Returns 0
// when the settings were read and both files fetched, 1 otherwise, the error's text going to
// standard error.
int RunCheck();

// kursofon --send-test: RunCheck, then (unless the settings could not be read) one message now
// through the configured server, whatever the time and the sending window: the report as body,
// or a line saying it is a test when there is none. Prints every line of the exchange as it
// passes, the credentials as "***", and whether the server accepted the message. Returns 0 only
// when the check passed and the end of the message was answered 250.
int RunSendTest();

} // namespace kursofon
