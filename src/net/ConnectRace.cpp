/*
 * Connects to the first of several addresses that answers, by racing non-blocking attempts in one
 * thread. The addresses are first put in alternating family order, then one loop starts attempts,
 * polls those under way and drops the failed ones. The worst failure by rank is remembered
 * throughout and thrown if no attempt succeeds.
 */
#include "net/ConnectRace.h"

#include "net/SocketError.h"

#include "base/StopRequest.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <deque>

namespace kursofon {
namespace {

using Clock = std::chrono::steady_clock;

// A higher rank tells more. Errors not listed get 2: above an unreachable network or host, below a
// time-out.
int Rank(int error) {
    switch (error) {
    case 0:
        return 0;
    case ECONNREFUSED:
        return 4;
    case ETIMEDOUT:
        return 3;
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENETUNREACH:
    case ENETDOWN:
        return 1;
    default:
        return 2;
    }
}

// Starts a connection attempt; 0 with the socket still connecting (or connected), else errno.
int StartAttempt(const Endpoint& endpoint, Socket& socket) {
    // Non-blocking, so that connect returns at once with EINPROGRESS and several attempts can run
    // side by side. The caller's socket is replaced only on success.
    Socket candidate(
        ::socket(endpoint.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (candidate.Fd() < 0)
        return errno;
    if (::connect(candidate.Fd(), reinterpret_cast<const sockaddr*>(&endpoint.address),
                  endpoint.length) != 0 &&
        errno != EINPROGRESS)
        return errno;
    socket = std::move(candidate);
    return 0;
}

// SO_ERROR holds the result of a finished non-blocking connect, 0 meaning connected; poll alone
// cannot tell, since a failed attempt wakes it too.
int PendingError(const Socket& socket) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(socket.Fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

} // namespace

// For example, addresses A6, B6, C4, D6 come out as A6, C4, B6, D6: once one family runs out, the
// other follows in its own order.
std::vector<Endpoint> FamiliesInTurn(const std::vector<Endpoint>& endpoints) {
    if (endpoints.empty())
        return {};
    std::deque<Endpoint> first;
    std::deque<Endpoint> others;
    for (const auto& endpoint : endpoints)
        (endpoint.address.ss_family == endpoints.front().address.ss_family ? first : others)
            .push_back(endpoint);
    std::vector<Endpoint> ordered;
    while (!first.empty() || !others.empty()) {
        for (auto* family : {&first, &others}) {
            if (!family->empty()) {
                ordered.push_back(family->front());
                family->pop_front();
            }
        }
    }
    return ordered;
}

// On equal ranks the earlier error stays.
int MoreTellingError(int first, int second) {
    return Rank(second) > Rank(first) ? second : first;
}

Socket ConnectFirst(const std::vector<Endpoint>& endpoints, Deadline deadline,
                    std::chrono::milliseconds stagger) {
    const std::vector<Endpoint> ordered = FamiliesInTurn(endpoints);
    std::vector<Socket> attempts; // still connecting
    std::size_t next = 0;
    Clock::time_point nextStart = Clock::now();
    int failure = 0;
    for (;;) {
        ThrowIfStopRequested(); // the attempts close as the list goes
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            // With no address at all failure stays 0, so the end reports a host not found rather
            // than a time-out.
            if (!attempts.empty() || next < ordered.size())
                failure = MoreTellingError(failure, ETIMEDOUT);
            break;
        }
        // With a stagger of 250 ms the second address starts at 250 ms, but at 40 ms if the first
        // is refused then.
        if (next < ordered.size() && (now >= nextStart || attempts.empty())) {
            Socket socket;
            const int error = StartAttempt(ordered[next++], socket);
            if (error != 0) {
                failure = MoreTellingError(failure, error);
                nextStart = now; // a failure hands over at once
            } else {
                attempts.push_back(std::move(socket));
                nextStart = now + stagger;
            }
            continue;
        }
        if (attempts.empty())
            break; // every address has failed

        std::vector<pollfd> waits;
        for (const auto& attempt : attempts)
            waits.push_back({attempt.Fd(), POLLOUT, 0});
        // Wakes in time to start the next address; PollSlice shortens the wait further so that a
        // stop request is noticed.
        const Clock::time_point until =
            next < ordered.size() ? std::min<Clock::time_point>(nextStart, deadline) : deadline;
        const int ready = ::poll(waits.data(), waits.size(), PollSlice(until));
        if (ready < 0 && errno != EINTR)
            throw SocketErrorFromErrno(errno);
        // Backwards, because erasing attempt i shifts only those after it; the lower indices still
        // match waits.
        for (std::size_t i = waits.size(); i-- > 0;) {
            if (waits[i].revents == 0)
                continue;
            const int error = PendingError(attempts[i]);
            if (error == 0)
                return std::move(attempts[i]); // the others close as the list goes
            failure = MoreTellingError(failure, error);
            nextStart = Clock::now();
            attempts.erase(attempts.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    if (failure == 0)
        throw HostNotFoundError(); // no address to try
    throw SocketErrorFromErrno(failure);
}

} // namespace kursofon
