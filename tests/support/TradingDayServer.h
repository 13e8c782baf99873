#pragma once

#include "quotes/DataAddresses.h"
#include "support/HttpServer.h"
#include "support/ScopedEnvironment.h"

#include <string>
#include <utility>

namespace kursofon::test {

// The day the tests that run the program on a December day use, its files' addresses, and its
// one contract's line (36 bytes).
inline const std::string DecemberStamp = "20261215";
inline const std::string ContractsAddress = ContractsFileAddress(DecemberStamp);
inline const std::string SharesAddress = SharesFileAddress(DecemberStamp);
inline const std::string OneContract = "FW20Z26,1,20261215,100000,2455,130\r\n";

// The newspaper's server as the tests stand it in: a local HTTP server, reached as the proxy
// (http_proxy at Url("")), with the day's two files at their addresses for stamp.
class TradingDayServer : public HttpServer {
public:
    explicit TradingDayServer(std::string stamp = DecemberStamp) : stamp_(std::move(stamp)) {}

    std::string ContractsAddress() const { return ContractsFileAddress(stamp_); }
    std::string SharesAddress() const { return SharesFileAddress(stamp_); }

    // Serves the contracts file and the shares file with these bodies.
    void ServeTheDay(const std::string& contracts = OneContract, const std::string& shares = "") {
        Route(ContractsAddress(), Response{200, contracts});
        Route(SharesAddress(), Response{200, shares});
    }

private:
    std::string stamp_;
};

// The same, and this process's only proxy while it lives: for a cycle run in the test's own
// process.
class TradingDayProxy : public TradingDayServer {
public:
    explicit TradingDayProxy(std::string stamp = DecemberStamp)
        : TradingDayServer(std::move(stamp)) {
        UnsetProxyVariables(environment_);
        environment_.Set("http_proxy", Url(""));
    }

private:
    ScopedEnvironment environment_;
};

} // namespace kursofon::test
