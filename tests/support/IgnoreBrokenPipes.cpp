// Compiled into every test program: its process ignores SIGPIPE from the start, as the program's
// main() makes it, so that a write (OpenSSL's included) to a peer that has gone is an error the
// code under test handles, as in the program, and never the end of the test program.
#include <csignal>

namespace {

[[maybe_unused]] const bool BrokenPipesIgnored = [] {
    return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}();

} // namespace
