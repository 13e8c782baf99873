#include "web/FetchError.h"

namespace kursofon {

std::string CaughtFetchCause() noexcept {
    try {
        throw;
    } catch (const EFetchError& error) {
        try {
            return error.Cause();
        } catch (...) {
            return {}; // no memory for the copy
        }
    } catch (...) {
    }
    return {};
}

} // namespace kursofon
