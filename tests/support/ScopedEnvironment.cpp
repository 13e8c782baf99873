/*
 * Changes environment variables and puts the earlier values back on destruction. Each change first
 * saves what was there.
 */
#include "support/ScopedEnvironment.h"

#include <cstdlib>

namespace kursofon::test {

ScopedEnvironment::~ScopedEnvironment() {
    // Newest first, so a variable changed twice ends at its oldest value: for a, then b, then c,
    // it restores b and then a.
    for (auto entry = saved_.rbegin(); entry != saved_.rend(); ++entry) {
        if (entry->second)
            setenv(entry->first.c_str(), entry->second->c_str(), 1);
        else
            unsetenv(entry->first.c_str());
    }
}

void ScopedEnvironment::Set(const std::string& name, const std::string& value) {
    Remember(name);
    setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::Unset(const std::string& name) {
    Remember(name);
    unsetenv(name.c_str());
}

void ScopedEnvironment::Remember(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // Copied before the change, since setenv may invalidate getenv's pointer. Nullopt keeps unset
    // apart from empty.
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

void UnsetProxyVariables(ScopedEnvironment& environment) {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        environment.Unset(name);
}

} // namespace kursofon::test
