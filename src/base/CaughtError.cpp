/*
 * Rethrows the exception in flight to sort it by type, so both functions need one being handled: a
 * bare throw without it terminates the program.
 */
#include "base/CaughtError.h"

#include "base/Errors.h"
#include "base/StopRequest.h"

#include <exception>

namespace kursofon {

std::string CaughtErrorMessage() noexcept {
    try {
        try {
            throw;
        } catch (const Exception& error) {
            // Caught ahead of its base std::exception because Message() keeps bytes after an
            // embedded NUL, which what() would lose.
            return error.Message();
        } catch (const std::exception& error) {
            return error.what();
        } catch (...) {
            return "Unknown error";
        }
    } catch (...) {
        return {}; // not even the message could be copied (out of memory)
    }
}

CaughtError CurrentError() noexcept {
    CaughtError error{CaughtErrorMessage(), std::current_exception()};
    try {
        throw;
    } catch (const ECutShort&) {
        error.cutShort = true;
    } catch (...) {
    }
    return error;
}

} // namespace kursofon
