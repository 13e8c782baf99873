// One whole poll cycle inside a running process, as the service runs it (no process start): the
// two files fetched through the tests' HTTP server standing as the proxy, the report built, and
// the message sent to the scripted SMTP server on loopback, with AUTH LOGIN. Against it, a minimal
// client doing the same work: the same two GETs through libcurl into one string each, and the
// same SMTP exchange written by hand on a blocking socket. Prints the wall time and the CPU time
// of the calling thread per cycle, and the page faults it takes (the servers run on threads of
// their own and are not counted), for files of 2,000 and of 200,000 lines each.
//
//   whole_cycle_bench [cycles]

#include "base/Clock.h"
#include "base/SecretText.h"
#include "cycle/PollCycle.h"
#include "quotes/DataAddresses.h"
#include "quotes/DateStamp.h"
#include "support/HttpServer.h"
#include "support/ScriptedSmtpServer.h"

#include <curl/curl.h>

#include <QDateTime>
#include <QTimeZone>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

using Tickers6 = std::array<std::string, 6>;
const Tickers6 Tickers = {"FW20Z26", "KGHM", "PKOBP", "PKNORLEN", "CDPROJEKT", "ALLEGRO"};
const std::string Recipient = "486011002003@text.plusgsm.pl";

std::string MakeFile(std::size_t lines, const std::string& stamp) {
    std::string text;
    for (std::size_t line = 0; line < lines; ++line)
        text += Tickers[line % Tickers.size()] + ",1," + stamp + "," +
                std::to_string(90000 + line % 70000) + "," + std::to_string(100 + line % 97) + "." +
                std::to_string(line % 10) + "," + std::to_string(line % 5000) + "\r\n";
    return text;
}

struct ThreadUsage {
    double cpuSeconds = 0;
    long pageFaults = 0;
};

ThreadUsage UsageOfThisThread() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return {static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
            usage.ru_minflt};
}

struct Figures {
    double wallMs = 0;
    double cpuMs = 0;
    double pageFaults = 0;
};

template <typename Cycle> Figures Measure(int cycles, Cycle cycle) {
    cycle(); // warm-up: the libraries' one-time set-up
    const auto start = std::chrono::steady_clock::now();
    const ThreadUsage before = UsageOfThisThread();
    for (int i = 0; i < cycles; ++i)
        cycle();
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
    const ThreadUsage after = UsageOfThisThread();
    return {wall.count() / cycles, (after.cpuSeconds - before.cpuSeconds) * 1000 / cycles,
            static_cast<double>(after.pageFaults - before.pageFaults) / cycles};
}

size_t Collect(char* data, size_t size, size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

std::string Get(CURL* curl, const std::string& url, const std::string& proxy) {
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // A connection of its own for each file, as the program makes: the tests' server writes the
    // head and the body apart, and on a kept connection the body would wait under Nagle's
    // algorithm for the client's delayed acknowledgement of the head.
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    if (curl_easy_perform(curl) != CURLE_OK)
        throw std::runtime_error("a GET failed");
    return body;
}

// Reads one reply (all its lines); returns its code.
int Reply(int fd, std::string& pending) {
    for (;;) {
        const auto end = pending.find("\r\n");
        if (end != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 2);
            if (line.size() >= 4 && line[3] == '-')
                continue;
            return std::stoi(line.substr(0, 3));
        }
        char chunk[4096];
        const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            throw std::runtime_error("the server closed");
        pending.append(chunk, static_cast<std::size_t>(got));
    }
}

int Command(int fd, std::string& pending, const std::string& line) {
    const std::string bytes = line + "\r\n";
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return Reply(fd, pending);
}

// The same exchange as the program's, with the message built as simply as can be.
void MinimalSend(std::uint16_t port, const std::string& report) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot connect");
    std::string pending;
    Reply(fd, pending);
    Command(fd, pending, "EHLO bench");
    Command(fd, pending, "RSET");
    Command(fd, pending, "AUTH LOGIN");
    Command(fd, pending, "dHJhZGVy");
    Command(fd, pending, "czNjcmV0IQ==");
    Command(fd, pending, "MAIL FROM:<kursofon@example.com>");
    Command(fd, pending, "RCPT TO:<" + Recipient + ">");
    Command(fd, pending, "DATA");
    const std::string message =
        "From: kursofon@example.com\r\nSubject: DIV20IR\r\nTo: " + Recipient + "\r\n\r\n" + report +
        ".\r\n";
    send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    if (Reply(fd, pending) != 250)
        throw std::runtime_error("the message was refused");
    send(fd, "QUIT\r\n", 6, MSG_NOSIGNAL);
    close(fd);
}

} // namespace

int main(int argc, char** argv) try {
    const int cycles = argc > 1 ? std::stoi(argv[1]) : 20;
    // Inside the sending window, so that every cycle sends.
    kursofon::Clock::Replace(
        [] { return QDateTime(QDate::currentDate(), QTime(10, 0), QTimeZone(3600)); });
    const std::string stamp = kursofon::DateStamp();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::printf("one whole cycle (two GETs, the report, one send with AUTH LOGIN), per cycle, "
                "%d cycles; CPU of the calling thread\n",
                cycles);
    for (const std::size_t lines : {std::size_t{2000}, std::size_t{200000}}) {
        kursofon::test::HttpServer data;
        data.Route(kursofon::ContractsFileAddress(stamp), {.body = MakeFile(lines, stamp)});
        data.Route(kursofon::SharesFileAddress(stamp), {.body = MakeFile(lines, stamp)});
        kursofon::test::ScriptedSmtpServer smtp;
        setenv("http_proxy", data.Url("").c_str(), 1);

        const kursofon::SecretText password("s3cret!");
        kursofon::RawData raw;
        kursofon::TIdMessage message;
        kursofon::TIdSMTP client;
        client.Port = smtp.Port();
        const kursofon::CycleInputs inputs{
            true, Recipient, Tickers, {"kursofon@example.com", "127.0.0.1", "trader", password}};
        const Figures program = Measure(cycles, [&] {
            const kursofon::CycleRecord record =
                kursofon::RunPollCycle(inputs, {raw, message, client});
            if (!record.sent)
                throw std::runtime_error("a cycle did not send: " +
                                         (record.error ? record.error->message : std::string()));
        });

        CURL* curl = curl_easy_init();
        const Figures minimal = Measure(cycles, [&] {
            const std::string contracts =
                Get(curl, kursofon::ContractsFileAddress(stamp), data.Url(""));
            const std::string shares = Get(curl, kursofon::SharesFileAddress(stamp), data.Url(""));
            MinimalSend(smtp.Port(), shares.substr(0, 40) + "\r\n");
        });
        curl_easy_cleanup(curl);
        smtp.TakeTranscript();
        smtp.TakeAcceptedMessages();
        std::printf("2 x %7zu lines: program %8.2f ms wall %8.2f ms CPU %8.0f page faults; minimal "
                    "client %8.2f ms wall %8.2f ms CPU %8.0f page faults\n",
                    lines, program.wallMs, program.cpuMs, program.pageFaults, minimal.wallMs,
                    minimal.cpuMs, minimal.pageFaults);
    }
    curl_global_cleanup();
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "whole_cycle_bench: %s\n", error.what());
    return 1;
}
