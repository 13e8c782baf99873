// SplitServerAddress against the plain reading of the server line's forms. The input is a
// default port (its first two bytes) and the line.

#include "smtp/ServerAddress.h"

#include "FuzzCheck.h"
#include "ServerAddressModel.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const auto defaultPort = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    const std::string line(reinterpret_cast<const char*>(data) + 2, size - 2);

    const kursofon::ServerAddress program = kursofon::SplitServerAddress(line, defaultPort);
    const model::HostAndPort expected = model::SplitServer(line, defaultPort);
    fuzzcheck::ExpectSame("SplitServerAddress host", program.host, expected.host);
    fuzzcheck::ExpectSame("SplitServerAddress port", program.port, expected.port);
    return 0;
}
