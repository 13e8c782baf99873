// The SMTP client against an EHLO reply crowded with mechanism names: about 1 MB in 65 AUTH lines
// of some 3,700 different names each, within the reply caps. Prints how long reading the
// mechanisms out of it takes, and how long a whole connect (greeting, EHLO, reading it) takes
// against a local server that sends it; then the reading for a megabyte of the same 99 names over
// and over, where every word has to be looked at.

#include "smtp/SmtpReply.h"
#include "smtp/TIdSMTP.h"
#include "support/CrowdedEhloReply.h"
#include "support/ScriptedSmtpServer.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The reply as the client reads it: each line from its fifth character on.
kursofon::Reply AsRead(const std::string& text) {
    kursofon::Reply reply{250, {}};
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find("\r\n", at), text.size());
        reply.lines.push_back(text.substr(at + 4, end - at - 4));
        at = end + 2;
    }
    return reply;
}

} // namespace

int main() {
    const std::string text = kursofon::test::CrowdedEhloReply();
    const kursofon::Reply reply = AsRead(text);
    std::printf("EHLO reply of %zu bytes in %zu lines (cap %zu bytes)\n", text.size() + 2,
                reply.lines.size(), kursofon::MaxReplyLength);

    auto start = Clock::now();
    const auto mechanisms = kursofon::AnnouncedMechanisms(reply);
    std::printf("reading the mechanisms: %8.3f s, %zu kept\n", SecondsSince(start),
                mechanisms.size());

    kursofon::test::ScriptedSmtpServer server;
    server.SetReply("EHLO", {text});
    kursofon::TIdSMTP client;
    client.Host = "127.0.0.1";
    client.Port = server.Port();
    start = Clock::now();
    client.Connect();
    client.Disconnect();
    std::printf("connect and EHLO:       %8.3f s\n", SecondsSince(start));

    kursofon::Reply repeated{250, {"fake.test"}};
    std::size_t bytes = 0;
    while (bytes < 1'000'000) {
        std::string line = "AUTH";
        for (int round = 0; round < 30; ++round)
            for (int name = 0; name < 99; ++name)
                line += " N" + std::to_string(name);
        bytes += line.size() + 6;
        repeated.lines.push_back(std::move(line));
    }
    start = Clock::now();
    const auto few = kursofon::AnnouncedMechanisms(repeated);
    std::printf("99 names, %zu bytes:  %8.3f s, %zu kept\n", bytes, SecondsSince(start),
                few.size());
    return 0;
}
