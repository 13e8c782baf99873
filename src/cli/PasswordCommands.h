#pragma once

namespace kursofon {

// kursofon --set-password: reads data.dat for the server and user (lines 13 and 16), reads the
// password with ReadPasswordLine and stores it in the secret store under them. Returns 0 once it
// is stored, 1 with a one-line reason on standard error otherwise.
int RunSetPassword();

// kursofon --forget-password: removes the password stored for the server and user of data.dat.
// Returns 0 once it is removed, 1 with a one-line reason (nothing was stored, or the store cannot
// be used) otherwise.
int RunForgetPassword();

} // namespace kursofon
