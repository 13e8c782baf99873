/*
 * Gives the test process its own network and mounts, then lays test versions of two resolver files
 * over the system's. The order matters: namespaces first, then private mount propagation, then the
 * bind mounts, and loopback last. Each step returns an empty text on success, and the first
 * failure text ends the sequence.
 */
#include "support/PrivateNetwork.h"

#include "base/FileDescriptor.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace kursofon::test {
namespace {

// The flush forces the write while the stream can still report it; the kernel rejects a bad
// mapping at that moment, not on open.
bool WriteProcFile(const char* path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.flush();
    return static_cast<bool>(file);
}

// As root the namespaces come at once; otherwise through a user namespace that maps us to root.
std::string Unshare() {
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) == 0)
        return {};
    // Read before unshare, because inside a new user namespace without a mapping the calls return
    // the overflow ids instead.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) != 0)
        return std::string("no private namespaces here: ") + std::strerror(errno);
    // An unprivileged process may write gid_map only after setgroups is denied. For uid 1000 the
    // map reads "0 1000 1": one id, seen as 0 inside and 1000 outside.
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return "cannot map the user namespace";
    return {};
}

std::string BindOver(const std::string& target, const std::filesystem::path& source) {
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return "cannot mount over " + target + ": " + std::strerror(errno);
    return {};
}

// A new network namespace starts with its loopback down. The flags are read first so that only
// IFF_UP is added to them.
std::string LoopbackUp() {
    const FileDescriptor control(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifreq request{};
    // The zeroed request and the limit of IFNAMSIZ - 1 keep the name terminated.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (!control || ::ioctl(control.Get(), SIOCGIFFLAGS, &request) != 0)
        return std::string("cannot read the loopback's flags: ") + std::strerror(errno);
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (::ioctl(control.Get(), SIOCSIFFLAGS, &request) != 0)
        return std::string("cannot bring loopback up: ") + std::strerror(errno);
    return {};
}

} // namespace

std::string AddAddressToPrivateNetwork(const std::string& ipv4) {
    const FileDescriptor control(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifreq request{};
    std::strncpy(request.ifr_name, "lo:1", IFNAMSIZ - 1); // an alias: 127.0.0.1 stays
    auto* address = reinterpret_cast<sockaddr_in*>(&request.ifr_addr);
    address->sin_family = AF_INET;
    if (::inet_pton(AF_INET, ipv4.c_str(), &address->sin_addr) != 1)
        return "not an IPv4 address: " + ipv4;
    if (!control || ::ioctl(control.Get(), SIOCSIFADDR, &request) != 0)
        return "cannot add " + ipv4 + " to the loopback: " + std::strerror(errno);
    return {};
}

std::string EnterPrivateNetwork(const std::string& hosts, const std::string& resolvConf) {
    static const TempDir files; // the mounts show these files for the rest of the process
    if (std::string failure = Unshare(); !failure.empty())
        return failure;
    // Mounts made from here on stay in this namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    // Needs the private propagation set above; with shared mounts the whole machine could see the
    // test's hosts file.
    if (std::string failure = BindOver("/etc/hosts", files.Write("hosts", hosts)); !failure.empty())
        return failure;
    if (std::string failure = BindOver("/etc/resolv.conf", files.Write("resolv.conf", resolvConf));
        !failure.empty())
        return failure;
    return LoopbackUp();
}

} // namespace kursofon::test
