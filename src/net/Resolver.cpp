#include "net/Resolver.h"

#include "net/SocketError.h"

#include <netdb.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace kursofon {
namespace {

struct AddrInfoDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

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
    const std::unique_ptr<addrinfo, AddrInfoDeleter> list(raw);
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
};

LookUpResult LookUpWithin(const std::string& host, std::uint16_t port, Deadline deadline,
                          const LookUp& lookUp) {
    auto pending = std::make_shared<PendingLookUp>();
    try {
        std::thread([pending, lookUp, host, port] {
            LookUpResult result = lookUp(host, port);
            const std::lock_guard lock(pending->mutex);
            pending->result = std::move(result);
            pending->done.notify_all();
        }).detach();
    } catch (const std::system_error& error) {
        throw SocketErrorFromErrno(error.code().value());
    }
    std::unique_lock lock(pending->mutex);
    if (!pending->done.wait_until(lock, deadline, [&] { return pending->result.has_value(); }))
        throw HostNotFoundError(); // a name server that does not answer is as good as none
    return std::move(*pending->result);
}

} // namespace

LookUpResult SystemLookUp(const std::string& host, std::uint16_t port) {
    return LookUpWith(host, port, 0);
}

std::vector<Endpoint> ResolveAddresses(const std::string& host, std::uint16_t port,
                                       Deadline deadline, const LookUp& lookUp) {
    LookUpResult result = LookUpWith(host, port, AI_NUMERICHOST); // asks no one
    if (result.status == EAI_NONAME)
        result = LookUpWithin(host, port, deadline, lookUp);
    if (result.status == EAI_SYSTEM)
        throw SocketErrorFromErrno(result.systemError);
    if (result.status != 0 || result.endpoints.empty())
        throw HostNotFoundError(); // no such name, or no name server to ask
    return std::move(result.endpoints);
}

} // namespace kursofon
