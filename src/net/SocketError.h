#pragma once

#include "net/NetErrors.h"

namespace kursofon {

// The socket error for a system error code (errno). The conditions users meet keep the numbers
// and texts they know from the program's first platform (refused 10061, timed out 10060, ...);
// any other code gives the code itself and the system's text for it.
EIdSocketError SocketErrorFromErrno(int errorCode);

// The server's name gives no address.
EIdSocketError HostNotFoundError();

// No answer within the time allowed, to the connection request or to a read or write.
EIdSocketError TimedOutError();

} // namespace kursofon
