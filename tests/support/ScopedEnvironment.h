#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kursofon::test {

// Sets and unsets environment variables (such as http_proxy) for its lifetime, then puts back
// what was there before.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void Set(const std::string& name, const std::string& value);
    void Unset(const std::string& name);

private:
    void Remember(const std::string& name);

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Leaves no proxy variable set, so that a test reaches exactly the address it names.
void UnsetProxyVariables(ScopedEnvironment& environment);

} // namespace kursofon::test
