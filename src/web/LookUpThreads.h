#pragma once

#include <array>
#include <optional>

namespace kursofon {

// libcurl looks a name up on a thread of its own, which no one can stop. A fetch that ends while
// the look-up runs (a stop, a time-out) leaves the thread behind, detached, until the name service
// answers; one that never answers would keep it for good, and each later fetch would add one.
// So a look-up starts only while no earlier one runs: the threads libcurl starts for look-ups are
// known by their name, which a new thread takes from the thread that starts it. Under a name
// service that does not answer, the process then holds at most one look-up thread, and fetches
// that need another fail at once until it has ended.
//
// One per transfer. libcurl calls Admit from its resolver-start callback, on the fetch's thread,
// right before it starts the look-up's thread within the same call; Restore, after that call,
// gives the fetch's thread its own name back.
class LookUpThreads {
public:
    LookUpThreads() = default;
    ~LookUpThreads() { Restore(); }
    LookUpThreads(const LookUpThreads&) = delete;
    LookUpThreads& operator=(const LookUpThreads&) = delete;

    // Whether a look-up may start now: none started earlier still runs. If so, the calling
    // thread bears the look-ups' name until Restore.
    bool Admit() noexcept;
    void Restore() noexcept;

private:
    std::optional<std::array<char, 16>> ownName_;
};

} // namespace kursofon
