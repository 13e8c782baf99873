#include "net/Resolver.h"

#include "net/SocketError.h"

#include "base/LibraryHandle.h"
#include "base/StopRequest.h"

#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace kursofon {
namespace {

LookUpResult LookUpWith(const std::string& host, std::uint16_t port, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // No AI_ADDRCONFIG: loopback must work without a network.
    hints.ai_flags = AI_NUMERICSERV | flags;
    addrinfo* raw = nullptr;
    LookUpResult result;
    result.status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &raw);
    result.systemError = result.status == EAI_SYSTEM ? errno : 0;
    const LibraryHandle<addrinfo, freeaddrinfo> list(raw);
    for (const addrinfo* entry = list.get(); entry; entry = entry->ai_next) {
        if (entry->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        Endpoint endpoint;
        std::memcpy(&endpoint.address, entry->ai_addr, entry->ai_addrlen);
        endpoint.length = entry->ai_addrlen;
        result.endpoints.push_back(endpoint);
    }
    return result;
}

// The answer a look-up thread hands over; shared, since the thread may outlive the wait.
struct PendingLookUp {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<LookUpResult> result;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// The look-ups still waited on, by host name in lower case, and the threads running in all (given
// up ones included). Never destroyed: a look-up thread that never returns may still be running
// when the process ends.
struct RunningLookUps {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<PendingLookUp>> byHost;
    int threads = 0;
};

// Names are the same in any case (RFC 4343); only ASCII letters fold.
std::string CaseFolded(std::string host) {
    for (char& c : host)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return host;
}

RunningLookUps& Running() {
    static auto* running = new RunningLookUps;
    return *running;
}

// The look-up of host that is still running, or a new one started on a thread of its own. So a
// name whose look-up never returns (a stuck name service) holds one thread, not one per cycle.
// A look-up that has run for giveUpAfter is given up: the next wait starts another, if there is
// room for one more thread.
std::shared_ptr<PendingLookUp> StartOrJoin(const std::string& host, std::uint16_t port,
                                           const LookUp& lookUp,
                                           std::chrono::milliseconds giveUpAfter) {
    RunningLookUps& running = Running();
    const std::string key = CaseFolded(host);
    const std::lock_guard lock(running.mutex);
    const auto found = running.byHost.find(key);
    const bool givenUp = found != running.byHost.end() &&
                         std::chrono::steady_clock::now() - found->second->started >= giveUpAfter;
    if (found != running.byHost.end() && (!givenUp || running.threads >= MaxLookUpThreads))
        return found->second;
    if (running.threads >= MaxLookUpThreads)
        throw HostNotFoundError(); // the name service is stuck on as many names as we allow
    auto pending = std::make_shared<PendingLookUp>();
    running.byHost[key] = pending; // the thread takes it out, once this lock is gone
    try {
        std::thread([pending, lookUp, host, key, port, &running] {
            LookUpResult result = lookUp(host, port);
            {
                const std::lock_guard runningLock(running.mutex);
                --running.threads;
                // Only its own entry: a given-up look-up's name may have a newer one by now.
                if (const auto entry = running.byHost.find(key);
                    entry != running.byHost.end() && entry->second == pending)
                    running.byHost.erase(entry);
            }
            const std::lock_guard pendingLock(pending->mutex);
            pending->result = std::move(result);
            pending->done.notify_all();
        }).detach();
        ++running.threads;
    } catch (const std::system_error& error) {
        running.byHost.erase(key);
        throw SocketErrorFromErrno(error.code().value());
    }
    return pending;
}

void SetPort(Endpoint& endpoint, std::uint16_t port) {
    if (endpoint.address.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&endpoint.address)->sin6_port = htons(port);
    else if (endpoint.address.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&endpoint.address)->sin_port = htons(port);
}

LookUpResult LookUpWithin(const std::string& host, std::uint16_t port, Deadline deadline,
                          const LookUp& lookUp, std::chrono::milliseconds giveUpAfter) {
    const std::shared_ptr<PendingLookUp> pending = StartOrJoin(host, port, lookUp, giveUpAfter);
    std::unique_lock lock(pending->mutex);
    while (!pending->result) {
        ThrowIfStopRequested();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            throw HostNotFoundError(); // a name server that does not answer is as good as none
        pending->done.wait_until(lock, std::min<Deadline>(deadline, now + StopCheckInterval));
    }
    LookUpResult result = *pending->result; // a copy: other waits may share it
    for (Endpoint& endpoint : result.endpoints)
        SetPort(endpoint, port); // the running look-up may have been asked for another port
    return result;
}

} // namespace

LookUpResult SystemLookUp(const std::string& host, std::uint16_t port) {
    return LookUpWith(host, port, 0);
}

std::vector<Endpoint> ResolveAddresses(const std::string& host, std::uint16_t port,
                                       Deadline deadline, const LookUp& lookUp,
                                       std::chrono::milliseconds giveUpAfter) {
    LookUpResult result = LookUpWith(host, port, AI_NUMERICHOST); // asks no one
    if (result.status == EAI_NONAME)
        result = LookUpWithin(host, port, deadline, lookUp, giveUpAfter);
    if (result.status == EAI_SYSTEM)
        throw SocketErrorFromErrno(result.systemError);
    if (result.status != 0 || result.endpoints.empty())
        throw HostNotFoundError(); // no such name, or no name server to ask
    return std::move(result.endpoints);
}

} // namespace kursofon
