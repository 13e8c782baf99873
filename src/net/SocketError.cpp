/*
 * Turns errno values into the socket errors users see, through one table searched from the top.
 * TimedOutError takes the same path as an ETIMEDOUT from the system, so both give 10060; a host
 * that is not found is built directly, with no errno behind it.
 */
#include "net/SocketError.h"

#include <cerrno>
#include <system_error>

namespace kursofon {
namespace {

struct KnownError {
    int errorCode;
    int number;
    const char* text;
};

// EPIPE and ESHUTDOWN share 10058, so a number does not always lead back to one errno.
constexpr KnownError KnownErrors[] = {
    {ECONNREFUSED, 10061, "Connection refused."},
    {ETIMEDOUT, 10060, "Connection timed out."},
    {EHOSTUNREACH, 10065, "No route to host."},
    {EHOSTDOWN, 10064, "Host is down."},
    {ENETUNREACH, 10051, "Network is unreachable."},
    {ENETDOWN, 10050, "Network is down."},
    {ECONNABORTED, 10053, "Software caused connection abort."},
    {ECONNRESET, 10054, "Connection reset by peer."},
    {EPIPE, 10058, "Cannot send or receive after socket is closed."},
    {ESHUTDOWN, 10058, "Cannot send or receive after socket is closed."},
};

} // namespace

EIdSocketError SocketErrorFromErrno(int errorCode) {
    for (const auto& known : KnownErrors)
        if (known.errorCode == errorCode)
            return EIdSocketError(known.number, known.text);
    // EACCES, for one, is not in the table and keeps its errno value as the number.
    return EIdSocketError(errorCode, std::system_category().message(errorCode));
}

EIdSocketError HostNotFoundError() {
    return EIdSocketError(11001, "Host not found.");
}

EIdSocketError TimedOutError() {
    return SocketErrorFromErrno(ETIMEDOUT);
}

} // namespace kursofon
