// The SMTP client against a server whose reply never ends: continuation lines or empty lines, as
// fast as loopback carries them. Prints, for each, how long until the client gave up, with which
// error, and how much the process's peak memory grew; once under the reply caps, once with the
// byte cap lifted so that only the reply time-out (here 2 s) ends it.

#include "ProcessMemory.h"
#include "smtp/SmtpErrors.h"
#include "smtp/TIdSMTP.h"
#include "support/ScriptedSmtpServer.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

using kursofon::bench::StatusBytes;

namespace {

using Clock = std::chrono::steady_clock;

void Run(const char* name, const std::string& step, const std::string& first,
         const std::string& repeated, std::size_t maxReplyLength) {
    kursofon::test::ScriptedSmtpServer server;
    server.QueueReply(step, {first, false, repeated});
    kursofon::TIdSMTP client;
    client.Host = "127.0.0.1";
    client.Port = server.Port();
    client.ReadTimeout = 2000;
    client.MaxReplyLength = maxReplyLength;
    const std::size_t peakBefore = StatusBytes("VmHWM");
    const auto start = Clock::now();
    std::string error = "(none)";
    try {
        client.Connect();
    } catch (const kursofon::Exception& failure) {
        error = failure.Message();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (char& c : error)
        if (c == '\n')
            c = ' ';
    std::printf("%-40s %7.3f s  peak memory +%6.1f MB  %s\n", name, seconds,
                static_cast<double>(StatusBytes("VmHWM") - peakBefore) / 1e6, error.c_str());
}

} // namespace

int main() {
    const std::size_t cap = kursofon::MaxReplyLength;
    std::printf("reply cap %zu bytes or %zu lines, reply time-out 2 s\n", cap,
                kursofon::MaxReplyLines);
    Run("empty lines, capped", "EHLO", "", "\r\n", cap);
    Run("continuation lines, capped", "EHLO", "250-fake.test", "250-x\r\n", cap);
    Run("empty lines, time-out only", "EHLO", "", "\r\n", SIZE_MAX);
    Run("blank continuation lines, time-out only", "EHLO", "250-fake.test", " \r\n", SIZE_MAX);
    return 0;
}
