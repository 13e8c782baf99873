/*
 * Drives DownloadText and DownloadTextInto against a local HTTP server and checks the text they
 * return, the requests they send and the errors they raise. A typical test sets a route, fetches
 * its address and compares; Outcome turns a body or an error message into one string, so a table
 * of cases can expect either. Raw loopback sockets supply a refused connection and one that never
 * completes. Limits on time and size go in with the call as FetchTimeouts, which keeps the failing
 * cases short. A few tests measure the process itself: its memory, address space and open
 * descriptors.
 */
#include "web/DownloadText.h"

#include "Version.h"
#include "base/Errors.h"
#include "base/FileDescriptor.h"
#include "base/StopRequest.h"
#include "support/HttpServer.h"
#include "support/ScopedEnvironment.h"
#include "support/StopSoon.h"
#include "support/TempDir.h"
#include "web/FetchError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

namespace kursofon {
namespace {

using test::Ending;
using test::HttpServer;
using test::Request;
using test::Response;

// Short waits for the tests that provoke a time-out; the program's own are 30 s and 60 s.
constexpr FetchTimeouts kQuickTimeouts{.connect = std::chrono::milliseconds(300),
                                       .silence = std::chrono::seconds(1)};

// The text DownloadText returns for address, or the message of the Exception it throws.
std::string Outcome(const std::string& address, const FetchTimeouts& timeouts = {}) {
    // Only Exception and what derives from it becomes text. Anything else, such as std::bad_alloc
    // from the standard library, passes through to the caller.
    try {
        return DownloadText(address, timeouts);
    } catch (const Exception& error) {
        return error.Message();
    }
}

// Position i holds 'a' + i % 26, so Letters(28) runs through the alphabet once and ends in "zab".
std::string Letters(std::size_t length) {
    std::string text(length, ' ');
    for (std::size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    return text;
}

// Numbered lines, so that a lost, doubled or swapped piece shows.
std::string NumberedLines(std::size_t count) {
    // Each line is 15 bytes: seven digits, " quote" and CR LF. So 5,000 lines make 75,000 bytes
    // and 25,000 lines make 375,000; the cut-off points and caps in the tests below are set
    // against these sizes.
    std::string text;
    for (std::size_t line = 1; line <= count; ++line) {
        const std::string number = std::to_string(line);
        // count must stay below 10,000,000: with eight digits, 7 - number.size() would wrap around
        // to a huge unsigned length and the string constructor would throw.
        text += std::string(7 - number.size(), '0') + number + " quote\r\n";
    }
    return text;
}

// Every byte value, zero first, then runs of zero bytes across the client's reads.
std::string WithZeroBytes() {
    // The counter is an int because a char could not reach 256 and the loop would not end.
    std::string text;
    for (int byte = 0; byte < 256; ++byte)
        text += static_cast<char>(byte);
    // The stretches of letters grow by one byte a turn and the zero runs cycle through one to five
    // bytes, so the zeros drift across buffer edges. In all 256 + 40,780 + 120 = 41,156 bytes.
    for (int run = 0; run < 40; ++run)
        text += Letters(1000 + run) + std::string(run % 5 + 1, '\0');
    return text;
}

// A loopback port with a socket bound to it that does not listen: connecting is refused.
struct RefusingPort {
    // Stays open for as long as port is in use: closing it would free the number, and another
    // program could bind it and listen there.
    FileDescriptor socket{};
    std::uint16_t port = 0;
};

// A listener whose queue of connections waiting to be accepted is full: connecting never ends.
struct FullListener {
    // Closing the listener would turn the endless wait into a refusal, so a test keeps the whole
    // struct until its last fetch is over.
    FileDescriptor listener{};
    FileDescriptor waiting{};
    std::uint16_t port = 0;
};

std::uint16_t BindLoopback(const FileDescriptor& socket) {
    // sin_port stays 0, which asks the kernel to pick a free port; getsockname then writes the
    // chosen one into this same struct.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot bind a loopback socket");
    return ntohs(address.sin_port);
}

RefusingPort MakeRefusingPort() {
    RefusingPort refusing{FileDescriptor(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))};
    // Without a call to listen, the kernel itself turns down connections to this port, so the
    // client learns of it at once rather than by a time-out.
    refusing.port = BindLoopback(refusing.socket);
    return refusing;
}

FullListener MakeFullListener() {
    FullListener full{FileDescriptor(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))};
    full.port = BindLoopback(full.listener);
    // A backlog of 0 holds one connection; it is taken by `waiting` and never accepted.
    if (listen(full.listener.Get(), 0) != 0)
        throw std::runtime_error("cannot listen");
    // This client has to connect after listen and before the struct is returned, or the first
    // fetch of the test would take the free place and be connected.
    full.waiting = FileDescriptor(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(full.port);
    // This blocking connect returns once the kernel has finished the handshake; nobody has to
    // accept. Later clients find the queue full, and Linux leaves their attempts without an
    // answer.
    if (connect(full.waiting.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot connect");
    return full;
}

// A figure of /proc/self/status ("VmRSS", "VmHWM", "VmSize") in bytes.
std::size_t StatusBytes(const std::string& name) {
    // A line reads like "VmRSS:     2048 kB". The part after the colon goes to stoull, which skips
    // the blanks and stops at " kB", and 2048 times 1024 gives 2,097,152 bytes.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(name + ":"))
            return std::stoull(line.substr(name.size() + 1)) * 1024;
    throw std::runtime_error("no " + name + " in /proc/self/status");
}

std::size_t MappedBytes() {
    // VmSize counts mapped address space, touched or not, which is the quantity RLIMIT_AS bounds;
    // resident memory would give a figure too small to build a limit on.
    return StatusBytes("VmSize");
}

#if defined(__SANITIZE_ADDRESS__)
// A constant rather than an #if around the tests: they are compiled either way and skip themselves
// when they run.
constexpr bool UnderAddressSanitizer = true;
#else
constexpr bool UnderAddressSanitizer = false;
#endif

// Limits the process's address space for as long as it lives.
class AddressSpaceLimit {
public:
    // The limit holds for the whole process, the test server's threads included, so it should
    // cover as few statements as possible. bytes is an absolute figure, not an addition to what is
    // mapped.
    explicit AddressSpaceLimit(std::size_t bytes) {
        if (getrlimit(RLIMIT_AS, &before_) != 0)
            throw std::runtime_error("cannot read the address space limit");
        rlimit limited = before_;
        // Only the soft limit changes. The hard limit keeps its value, so the destructor can raise
        // the soft one again without privileges.
        limited.rlim_cur = bytes;
        if (setrlimit(RLIMIT_AS, &limited) != 0)
            throw std::runtime_error("cannot limit the address space");
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &before_); }
    // A copy would put the old limit back when it went, while the other object still counts on the
    // lowered one.
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    rlimit before_{};
};

// Lets VmHWM start again from the resident memory of now.
void ResetPeakResident() {
    // The unnamed stream is destroyed at the end of the statement, which flushes the "5", so the
    // mark is reset before the function returns.
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::size_t OpenDescriptors() {
    // Reading the folder takes a descriptor too, and it is listed with the others. It is in both
    // counts of a comparison alike, so the difference between two calls is what means something,
    // not the number itself.
    const std::filesystem::directory_iterator entries("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// GoogleTest builds a new fixture for each test, so routes and recorded requests do not carry over
// from one to the next. The constructor clears the proxy variables before the test body runs; a
// test that wants a proxy sets it afterwards through environment_.
class DownloadTextTest : public ::testing::Test {
protected:
    DownloadTextTest() { test::UnsetProxyVariables(environment_); }

    test::ScopedEnvironment environment_;
    HttpServer server_;
};

TEST_F(DownloadTextTest, ReturnsTheBodyWholeByteForByte) {
    struct Row {
        std::string name;
        std::string body;
        bool chunked;
    };
    // The same 375,000-byte text goes once with its length announced and once in chunks, as does
    // the text with zero bytes, so both ways of finding the body's end are held to one result. The
    // last row would change if line ends were translated or the text stopped at byte 0x1a.
    const std::vector<Row> rows = {
        {"empty", "", false},
        {"1024 bytes", Letters(1024), false},
        {"1025 bytes", Letters(1025), false},
        {"1026 bytes", Letters(1026), false},
        {"some hundred kilobytes in order", NumberedLines(25'000), false},
        {"the same, chunked", NumberedLines(25'000), true},
        {"zero bytes", WithZeroBytes(), false},
        {"zero bytes, chunked", WithZeroBytes(), true},
        {"line ends of every kind", "a\r\nb\rc\n\r\n\n\x1a", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server_.Route("/data.txt", Response{.body = row.body, .chunked = row.chunked});
        const std::string text = DownloadText(server_.Url("/data.txt"));
        // The size comes first and ends the test if it differs. The comparison below uses
        // EXPECT_TRUE so that a mismatch does not print hundreds of kilobytes.
        ASSERT_EQ(text.size(), row.body.size());
        EXPECT_TRUE(text == row.body);
    }
}

TEST_F(DownloadTextTest, ReturnsThePageOfAnyStatus) {
    struct Row {
        int status;
        std::string page;
    };
    // The status does not decide between success and failure: an error page comes back like any
    // other body, and an empty 404 page gives an empty string, not an exception.
    const std::vector<Row> rows = {
        {404, "<html><body>No such file</body></html>\r\n"},
        {500, "Server error"},
        {404, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        server_.Route("/missing.txt", Response{.status = row.status, .body = row.page});
        EXPECT_EQ(DownloadText(server_.Url("/missing.txt")), row.page);
    }
}

TEST_F(DownloadTextTest, SendsOneGetWithTheAgentNameAskingForNoCachedCopy) {
    server_.Route("/data.txt", Response{.body = "x"});
    DownloadText(server_.Url("/data.txt?day=1"));

    const auto requests = server_.Requests();
    // ASSERT, not EXPECT, because the lines below read requests[0], which does not exist if
    // nothing was recorded.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Line(), "GET /data.txt?day=1 HTTP/1.1");
    // KURSOFON_VERSION has to be a string literal: the compiler joins it to the text before it, so
    // the expected name follows the program's version.
    EXPECT_EQ(requests[0].HeaderValue("User-Agent"), "Kursofon/" KURSOFON_VERSION);
    EXPECT_EQ(requests[0].HeaderValue("Cache-Control"), "no-cache");
    EXPECT_EQ(requests[0].HeaderValue("Pragma"), "no-cache");
}

TEST_F(DownloadTextTest, FetchesAChangedFileAnew) {
    int version = 0;
    // version goes up with each request the handler answers. A copy kept by the client would give
    // "version 1" twice and leave a single request on record.
    server_.Route("/data.txt", [&version](const Request&) {
        return Response{.body = "version " + std::to_string(++version)};
    });

    EXPECT_EQ(DownloadText(server_.Url("/data.txt")), "version 1");
    EXPECT_EQ(DownloadText(server_.Url("/data.txt")), "version 2");
    EXPECT_EQ(server_.Requests().size(), 2u);
}

TEST_F(DownloadTextTest, FollowsRedirectsToTheFinalBodyOnly) {
    HttpServer elsewhere;
    elsewhere.Route("/final.txt", Response{.body = "moved here"});
    server_.Route("/final.txt", Response{.body = "moved here"});
    struct Row {
        int status;
        std::string location;
    };
    // The rows alternate between a bare path, which stays on server_, and a full address on
    // elsewhere, a second server with its own port. Together they cover relative and absolute
    // targets over the five redirect statuses.
    const std::vector<Row> rows = {
        {301, "/final.txt"}, {302, elsewhere.Url("/final.txt")},
        {303, "/final.txt"}, {307, elsewhere.Url("/final.txt")},
        {308, "/final.txt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        auto redirect = Response::Redirect(row.location, row.status);
        // The redirect has a page of its own. If its bytes were kept, they would stand in front of
        // "moved here" and the comparison would fail.
        redirect.body = "<a>this page has moved</a>";
        server_.Route("/old.txt", redirect);
        EXPECT_EQ(DownloadText(server_.Url("/old.txt")), "moved here");
    }
}

TEST_F(DownloadTextTest, ChecksTheAnnouncedLengthOnlyOfTheAnswerItKeeps) {
    server_.Route("/data.txt", Response{.body = "KGHM,1,151.5\r\n"});
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        // libcurl throws the redirect's body away, however long it says it is.
        auto redirect = Response::Redirect("/data.txt", status);
        // The huge length stands on the redirect's head alone. A check of the announced size that
        // acted on this head, and not just on the final answer's, would end the fetch before it
        // reached the 14 bytes of /data.txt.
        redirect.headers.push_back({"Content-Length", "5000000000"});
        server_.Route("/old.txt", redirect);
        EXPECT_EQ(Outcome(server_.Url("/old.txt")), "KGHM,1,151.5\r\n");
    }
}

TEST_F(DownloadTextTest, FollowsTenRedirectsButNotEleven) {
    // hop0 to hop10 each point to the next and hop11 has the body. Starting at hop1 takes ten
    // redirects and starting at hop0 takes eleven, so the two fetches below stand on either side
    // of the limit.
    for (int hop = 0; hop <= 10; ++hop)
        server_.Route("/hop" + std::to_string(hop),
                      Response::Redirect("/hop" + std::to_string(hop + 1)));
    server_.Route("/hop11", Response{.body = "arrived"});

    EXPECT_EQ(DownloadText(server_.Url("/hop1")), "arrived");
    // Running out of redirects counts as "Cannot open", and the message names the address asked
    // for, not the hop where the fetch gave up.
    EXPECT_EQ(Outcome(server_.Url("/hop0")), "Cannot open URL " + server_.Url("/hop0"));
}

TEST_F(DownloadTextTest, ReportsNoAnswerAsCannotOpen) {
    const RefusingPort refusing = MakeRefusingPort();
    const std::string refusedUrl = "http://127.0.0.1:" + std::to_string(refusing.port) + "/a.txt";
    const test::TempDir folder;
    // The file really exists, so a fetch that accepted file addresses would return "local" and
    // fail the test; a missing file would give an error either way.
    const std::string localFile = "file://" + folder.Write("secret.txt", "local").string();
    server_.Route("/silent.txt", Response{.ending = Ending::NoAnswer});
    server_.Route("/to-refused.txt", Response::Redirect(refusedUrl));
    server_.Route("/to-file.txt", Response::Redirect(localFile));
    server_.Route("/to-ftp.txt", Response::Redirect("ftp://127.0.0.1/a.txt"));

    const std::vector<std::string> addresses = {
        refusedUrl,
        "http://quotes.invalid/a.txt", // a name that never resolves
        server_.Url("/silent.txt"),    // accepted, then closed without a word
        server_.Url("/to-refused.txt"),
        server_.Url("/to-file.txt"), // only HTTP and HTTPS are followed
        server_.Url("/to-ftp.txt"),
        localFile,
        "not an address",
    };
    for (const auto& address : addresses) {
        SCOPED_TRACE(address);
        // For the three redirecting addresses too, the message has the address the caller gave,
        // not the target that failed.
        EXPECT_EQ(Outcome(address), "Cannot open URL " + address);
    }
}

TEST_F(DownloadTextTest, ReportsAConnectionThatNeverCompletesAsCannotOpen) {
    const FullListener full = MakeFullListener();
    const std::string address = "http://127.0.0.1:" + std::to_string(full.port) + "/a.txt";

    // With no answer of any kind from the other side, it is the connect limit of 300 ms that ends
    // the attempt. As no head arrived, the error is "Cannot open".
    EXPECT_EQ(Outcome(address, kQuickTimeouts), "Cannot open URL " + address);
}

TEST_F(DownloadTextTest, ReportsABodyCutOffAsCannotRead) {
    const std::string body = NumberedLines(5'000);
    struct Row {
        std::string name;
        Response response;
    };
    // Once a head has arrived, a failure is "Cannot read", even with no body byte at all (cutAfter
    // 0). In the row without the last chunk all 75,000 bytes of text arrive and just the closing
    // mark of the chunked encoding is missing, so having the full text is not enough to count as
    // success.
    const std::vector<Row> rows = {
        {"shorter than its length", {.body = body, .ending = Ending::Close, .cutAfter = 30'000}},
        {"no body after the head", {.body = body, .ending = Ending::Close, .cutAfter = 0}},
        {"one byte short", {.body = body, .ending = Ending::Close, .cutAfter = body.size() - 1}},
        {"chunked, last chunk missing",
         {.body = body, .chunked = true, .ending = Ending::Close, .cutAfter = body.size()}},
        {"chunked, cut in the middle",
         {.body = body, .chunked = true, .ending = Ending::Close, .cutAfter = 20'000}},
        {"reset", {.body = body, .ending = Ending::Reset, .cutAfter = 30'000}},
        {"reset, chunked",
         {.body = body, .chunked = true, .ending = Ending::Reset, .cutAfter = 30'000}},
        // One byte, then nothing for longer than the silence allowed.
        {"silent for longer than allowed", {.body = body, .ending = Ending::Stall, .cutAfter = 1}},
        {"404 page cut off",
         {.status = 404, .body = body, .ending = Ending::Close, .cutAfter = 100}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server_.Route("/data.txt", row.response);
        // The same once the answer comes at the end of a redirect.
        server_.Route("/old.txt", Response::Redirect("/data.txt"));
        // The redirected address must give the same error as the direct one, with its own address
        // in the message.
        for (const auto& address : {server_.Url("/data.txt"), server_.Url("/old.txt")})
            EXPECT_EQ(Outcome(address, kQuickTimeouts), "Cannot read URL " + address);
    }
}

TEST_F(DownloadTextTest, ReportsAHeadCutOffBeforeItsBlankLineAsCannotRead) {
    // The status line is 17 bytes with its CR LF; later tests that cut the head after 17 bytes
    // stop at this same place.
    const std::string statusLine = "HTTP/1.1 200 OK\r\n";
    struct Row {
        std::string name;
        std::size_t headBytes;
    };
    // With HeadCut, cutAfter counts bytes of the head, not of the body: 17 ends after the status
    // line, 27 is ten bytes into the headers, and npos sets no limit, so that just the blank line
    // is missing. The server did begin to answer, hence "Cannot read", unlike a connection closed
    // without a word.
    const std::vector<Row> rows = {
        {"the status line alone", statusLine.size()},
        {"in the middle of a header", statusLine.size() + 10},
        {"every header, no blank line", std::string::npos},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server_.Route("/data.txt", Response{.body = "KGHM,1,20261215,095900,150.5\r\n",
                                            .ending = Ending::HeadCut,
                                            .cutAfter = row.headBytes});
        server_.Route("/old.txt", Response::Redirect("/data.txt"));
        for (const auto& address : {server_.Url("/data.txt"), server_.Url("/old.txt")})
            EXPECT_EQ(Outcome(address), "Cannot read URL " + address);
    }
}

TEST_F(DownloadTextTest, StopsABodyAboveTheCap) {
    constexpr std::size_t cap = 64 * 1024;
    // Only the cap is lowered, to 65,536 bytes; the time limits keep their defaults.
    const FetchTimeouts smallCap{.maxBodyBytes = cap};
    const std::string atTheCap = Letters(cap);
    const std::string aboveTheCap = Letters(cap + 1);
    struct Row {
        std::string name;
        Response response;
        std::string expected; // the body, or "" for the error
    };
    // The cap itself is allowed and 65,537 bytes are not. An announced length can be judged from
    // the head, while a chunked or endless body gives no size beforehand and has to be counted as
    // it arrives.
    const std::vector<Row> rows = {
        {"exactly the cap", {.body = atTheCap}, atTheCap},
        {"exactly the cap, chunked", {.body = atTheCap, .chunked = true}, atTheCap},
        {"one byte above, announced", {.body = aboveTheCap}, ""},
        {"one byte above, chunked", {.body = aboveTheCap, .chunked = true}, ""},
        // Memory stays within the cap however long the server goes on.
        {"endless, until the server closes",
         {.body = Letters(1000), .ending = Ending::Endless},
         ""},
        {"endless, chunked",
         {.body = Letters(1000), .chunked = true, .ending = Ending::Endless},
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server_.Route("/data.txt", row.response);
        const std::string address = server_.Url("/data.txt");
        const std::string outcome = Outcome(address, smallCap);
        // An empty expected text can stand for the error because no row here has an empty body.
        if (row.expected.empty())
            EXPECT_EQ(outcome, "Cannot read URL " + address);
        else
            EXPECT_TRUE(outcome == row.expected) << outcome.size() << " bytes";
    }
}

TEST_F(DownloadTextTest, RefusesAnAnnouncedLengthAboveTheCapBeforeTheBody) {
    // The server announces the length, then sends nothing and waits. No time limit could end this
    // fetch while the test runs (the test runner stops a test after two minutes): only refusing
    // the head can.
    constexpr auto never = std::chrono::hours(1);
    struct Row {
        std::string name;
        std::string announced;
        FetchTimeouts limits;
    };
    // The first length is 2 to the power of 62, which still fits a signed 64-bit integer. The
    // second is the smallest that a cap of 65,536 must refuse.
    const std::vector<Row> rows = {
        {"absurd, with the program's cap",
         "4611686018427387904",
         {.silence = never, .whole = never}},
        {"one byte above a small cap",
         "65537",
         {.silence = never, .whole = never, .maxBodyBytes = 65536}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The body has six bytes, but cutAfter 0 sends none of them and Stall keeps the connection
        // open. The client has nothing but the head to go by.
        server_.Route("/data.txt", Response{.body = "KGHM\r\n",
                                            .headers = {{"Content-Length", row.announced}},
                                            .ending = Ending::Stall,
                                            .cutAfter = 0});
        server_.Route("/old.txt", Response::Redirect("/data.txt"));
        for (const auto& address : {server_.Url("/data.txt"), server_.Url("/old.txt")})
            EXPECT_EQ(Outcome(address, row.limits), "Cannot read URL " + address);
    }
}

TEST_F(DownloadTextTest, ReportsABodyThereIsNoRoomForAsCannotRead) {
    if (UnderAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit would leave";
    // Room for 256 MB more than the process has mapped: a body announced at 900 MB (below the
    // cap) cannot be given its room, as under strict overcommit.
    server_.Route("/data.txt", Response{.body = "KGHM,1,151.5\r\n",
                                        .headers = {{"Content-Length", "900000000"}}});
    const std::string address = server_.Url("/data.txt");
    std::string outcome;
    {
        // The limit is set relative to what is mapped now, so ordinary allocations still succeed:
        // about 268 million bytes are left, against 900 million announced. The inner block ends
        // before the check, which then runs under the old limit.
        const AddressSpaceLimit limit(MappedBytes() + 256 * 1024 * 1024);
        try {
            outcome = Outcome(address);
        } catch (const std::exception& error) {
            outcome = error.what();
        }
    }
    EXPECT_EQ(outcome, "Cannot read URL " + address);
}

TEST_F(DownloadTextTest, GivesBackTheRoomOfAFailedBodyWithoutCopyingTheText) {
    // A large kept text, and a second body that announces three times as much and breaks off:
    // its room goes back to the system, and the kept text never stands in memory twice.
    if (UnderAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine count in the figures";
    // 64 << 20 is 67,108,864 bytes. The server announces three times that, 201,326,592, but has
    // just 1 MB to send.
    constexpr std::size_t kept = 64 << 20;
    server_.Route("/shares.txt",
                  Response{.body = Letters(1 << 20),
                           .headers = {{"Content-Length", std::to_string(3 * kept)}}});
    const std::string address = server_.Url("/shares.txt");
    std::string text(kept, 'k');
    Outcome(server_.Url("/warm-up")); // libcurl and OpenSSL are loaded by the first fetch
    // Read after the first fetch, so that what the libraries loaded is already in the figure, and
    // just before the peak is reset, so that both measurements start from nearly the same level.
    const std::size_t residentBefore = StatusBytes("VmRSS");
    ResetPeakResident();
    try {
        DownloadTextInto(address, text);
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Cannot read URL " + address);
    }
    // The peak may rise by 32 MB. A second copy of the kept text would add 64 MB and fail, while
    // the 1 MB that arrives fits easily. Afterwards no more than 8 MB may remain, so the room made
    // for the announced body must be gone.
    EXPECT_LT(StatusBytes("VmHWM"), residentBefore + kept / 2);
    EXPECT_LT(StatusBytes("VmRSS"), residentBefore + kept / 8);
    // This builds another 64 MB string for the comparison, so it has to come after both memory
    // figures are read.
    EXPECT_TRUE(text == std::string(kept, 'k'));
}

TEST_F(DownloadTextTest, StopRequestEndsTheFetchAtOnce) {
    const FullListener full = MakeFullListener();
    struct Row {
        std::string name;
        std::string address;
    };
    server_.Route(
        "/trickle.txt",
        Response{.body = "x", .ending = Ending::Endless, .pause = std::chrono::milliseconds(100)});
    server_.Route("/stall.txt", Response{.body = "abc", .ending = Ending::Stall, .cutAfter = 1});
    // One row for each place a fetch can wait: for the connection, between bytes that keep coming,
    // and for bytes that have stopped.
    const std::vector<Row> rows = {
        {"connecting", "http://127.0.0.1:" + std::to_string(full.port) + "/a.txt"},
        {"a trickle", server_.Url("/trickle.txt")},
        {"silent after a byte", server_.Url("/stall.txt")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto start = std::chrono::steady_clock::now();
        {
            // The request comes 300 ms after this line. At the end of the block the destructor
            // joins its thread and withdraws the request, so the next row does not begin with a
            // stop already asked for.
            const test::StopSoon stop;
            // A stop is reported as ECutShort, apart from the "Cannot open" and "Cannot read"
            // errors, so a caller can tell it from a failed fetch.
            EXPECT_THROW(DownloadText(row.address), ECutShort);
        }
        // The program's limits are half a minute and more; a stop comes within a tenth of a
        // second of being asked for.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
    // With the last request withdrawn, a fetch runs up to its own limits again: the silence limit
    // of one second ends it with the ordinary message.
    EXPECT_EQ(Outcome(server_.Url("/stall.txt"), kQuickTimeouts),
              "Cannot read URL " + server_.Url("/stall.txt"));
}

// A server that sends a byte every second and a half, against a stall limit of two seconds.
constexpr auto kTricklePause = std::chrono::milliseconds(1500);
// A pause of 1.5 s stays under this limit, but two in a row, 3 s, exceed it. The tests below use
// that to tell a limit on silence from a limit on the total.
constexpr FetchTimeouts kTwoSecondsOfSilence{.silence = std::chrono::seconds(2)};

TEST_F(DownloadTextTest, KeepsASlowTransferThatNeverFallsSilent) {
    struct Row {
        std::string name;
        bool chunked;
        std::string body;
    };
    // The three bytes of "abc" have at least two pauses between them, 3 s in all. The fetch
    // succeeds only if the count of silent time starts again whenever something arrives.
    const std::vector<Row> rows = {
        {"one byte at a time", false, "abc"},
        {"one chunk of one byte at a time", true, "ab"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server_.Route("/data.txt",
                      Response{.body = row.body, .chunked = row.chunked, .pause = kTricklePause});
        EXPECT_EQ(Outcome(server_.Url("/data.txt"), kTwoSecondsOfSilence), row.body);
    }
}

TEST_F(DownloadTextTest, BreaksATransferSilentPastTheLimit) {
    struct Row {
        std::string name;
        Response response;
    };
    // In the first row nothing follows the head, so the silence counts from there. In the second,
    // two bytes come at a permitted pace and then nothing: the earlier bytes do not buy a longer
    // wait.
    const std::vector<Row> rows = {
        {"silent after the head", {.body = "abc", .ending = Ending::Stall, .cutAfter = 0}},
        {"silent after a trickle",
         {.body = "abcdef", .ending = Ending::Stall, .cutAfter = 2, .pause = kTricklePause}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server_.Route("/data.txt", row.response);
        const std::string address = server_.Url("/data.txt");
        EXPECT_EQ(Outcome(address, kTwoSecondsOfSilence), "Cannot read URL " + address);
    }
}

TEST_F(DownloadTextTest, BreaksATransferThatTakesLongerThanTheWhole) {
    // A byte every tenth of a second is never silent for long, but the whole is bounded too.
    const FetchTimeouts limits{.silence = std::chrono::seconds(2),
                               .whole = std::chrono::milliseconds(1500)};
    // A tenth of a second is far below the 2 s of silence allowed, so in these rows the bound on
    // the whole, 1.5 s, is what ends the fetch.
    const auto pause = std::chrono::milliseconds(100);
    struct Row {
        std::string name;
        Response response;
    };
    // Forty bytes at 100 ms apiece need about 4 s, so even a body that would end by itself is
    // broken off at 1.5 s.
    const std::vector<Row> rows = {
        {"a body that would end too late", {.body = Letters(40), .pause = pause}},
        {"an endless trickle", {.body = "x", .ending = Ending::Endless, .pause = pause}},
        {"an endless chunked trickle",
         {.body = "x", .chunked = true, .ending = Ending::Endless, .pause = pause}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server_.Route("/data.txt", row.response);
        const std::string address = server_.Url("/data.txt");
        EXPECT_EQ(Outcome(address, limits), "Cannot read URL " + address);
    }
}

TEST_F(DownloadTextTest, AppendsTheBodyToTheTextItIsGiven) {
    server_.Route("/shares.txt", Response{.body = "M,1,b\r\nPKO,1,c\r\n"});
    // The text ends in the middle of a line, and the body's first bytes complete it: "KGH" and
    // "M,1,b" become "KGHM,1,b". Nothing may be put between the two, neither a line end nor a zero
    // byte.
    std::string text = "FW20,1,a\r\nKGH";
    DownloadTextInto(server_.Url("/shares.txt"), text);
    EXPECT_EQ(text, "FW20,1,a\r\nKGHM,1,b\r\nPKO,1,c\r\n");
}

TEST_F(DownloadTextTest, AppendsLargeBodiesWhole) {
    // Megabytes on both sides, so that the text moves to a larger buffer while the body arrives
    // (once when the length is announced, again and again when it is not).
    const std::string contracts = NumberedLines(400'000);
    // At 15 bytes a line, the contracts are 6,000,000 bytes and the shares 7,500,000.
    const std::string shares = NumberedLines(500'000);
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "announced");
        server_.Route("/contracts.txt", Response{.body = contracts, .chunked = chunked});
        server_.Route("/shares.txt", Response{.body = shares, .chunked = chunked});
        std::string text = DownloadText(server_.Url("/contracts.txt"));
        DownloadTextInto(server_.Url("/shares.txt"), text);
        // The total must be right before the halves are compared: compare throws if its starting
        // position lies past the end of the text.
        ASSERT_EQ(text.size(), contracts.size() + shares.size());
        EXPECT_TRUE(text.compare(0, contracts.size(), contracts) == 0);
        EXPECT_TRUE(text.compare(contracts.size(), shares.size(), shares) == 0);
    }
}

TEST_F(DownloadTextTest, LeavesTheTextAsItWasWhenAppendingFails) {
    const std::string body = NumberedLines(5'000);
    // The 75,000 bytes of body stay under this cap, so the rows that use it fail for their own
    // reason; the 300,000 bytes of 20,000 lines go over it.
    const FetchTimeouts limits{.silence = std::chrono::seconds(1), .maxBodyBytes = 100'000};
    struct Row {
        std::string name;
        Response response;
        std::string error;
    };
    const std::vector<Row> rows = {
        {"cut off", {.body = body, .ending = Ending::Close, .cutAfter = 30'000}, "Cannot read"},
        {"chunked, cut off",
         {.body = body, .chunked = true, .ending = Ending::Close, .cutAfter = 30'000},
         "Cannot read"},
        {"above the cap", {.body = NumberedLines(20'000), .chunked = true}, "Cannot read"},
        {"silent", {.body = body, .ending = Ending::Stall, .cutAfter = 30'000}, "Cannot read"},
        {"head cut off", {.body = body, .ending = Ending::HeadCut, .cutAfter = 17}, "Cannot read"},
        {"no answer", {.ending = Ending::NoAnswer}, "Cannot open"},
    };
    const std::string contracts = NumberedLines(1'000);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server_.Route("/shares.txt", row.response);
        const std::string address = server_.Url("/shares.txt");
        // A new copy for each row, so that damage done in one does not show up as a failure of the
        // next.
        std::string text = contracts;
        try {
            DownloadTextInto(address, text, limits);
            ADD_FAILURE() << "no error";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), row.error + " URL " + address);
        }
        // In several rows part of the body has arrived by the time the fetch fails. The text must
        // be back at its 15,000 bytes, with none of that part left at the end.
        EXPECT_TRUE(text == contracts) << text.size() << " bytes";
    }
}

// Besides the box's text, each failure says why: in libcurl's words, or the fetch's own where it
// broke the transfer itself.
TEST_F(DownloadTextTest, EveryFailureCarriesItsCause) {
    const std::string body = NumberedLines(5'000);
    const FetchTimeouts limits{.silence = std::chrono::seconds(1), .maxBodyBytes = 100'000};
    const RefusingPort refusing = MakeRefusingPort();
    struct Row {
        std::string name;
        // An empty optional sends the row to the refusing port instead of server_.
        std::optional<Response> response; // none: nothing listens
        std::string error;
        // A matcher rather than a full text, because parts of a cause vary: after a refused
        // connection, libcurl adds how long the attempt took.
        testing::Matcher<std::string> cause;
    };
    using testing::HasSubstr;
    using testing::StartsWith;
    // In the cut-off row 75,000 - 30,000 leaves 45,000, so the cause must contain " 45000 bytes ".
    // The blanks around it keep a longer number from matching. The figures in the last two rows
    // come from limits: 100,000 bytes and one second, written as 1000 ms.
    const std::vector<Row> rows = {
        {"refused", std::nullopt, "Cannot open",
         StartsWith("Failed to connect to 127.0.0.1 port " + std::to_string(refusing.port) +
                    " after ")},
        {"no answer", Response{.ending = Ending::NoAnswer}, "Cannot open",
         StartsWith("Empty reply from server")},
        // libcurl's own words, which differ between its versions, name the bytes missing
        {"cut off", Response{.body = body, .ending = Ending::Close, .cutAfter = 30'000},
         "Cannot read", HasSubstr(" " + std::to_string(body.size() - 30'000) + " bytes ")},
        {"head cut off", Response{.body = body, .ending = Ending::HeadCut, .cutAfter = 17},
         "Cannot read", StartsWith("the answer's head broke off")},
        {"above the cap", Response{.body = NumberedLines(20'000), .chunked = true}, "Cannot read",
         StartsWith("the body is larger than 100000 bytes")},
        {"silent", Response{.body = body, .ending = Ending::Stall, .cutAfter = 30'000},
         "Cannot read", StartsWith("nothing arrived for 1000 ms")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The address for a row without a response; refusing is still in scope, so its port stays
        // taken through the loop.
        std::string address = "http://127.0.0.1:" + std::to_string(refusing.port) + "/a.txt";
        if (row.response) {
            server_.Route("/a.txt", *row.response);
            address = server_.Url("/a.txt");
        }
        try {
            DownloadText(address, limits);
            ADD_FAILURE() << "no error";
        } catch (const EFetchError& error) {
            EXPECT_EQ(error.Message(), row.error + " URL " + address);
            EXPECT_THAT(error.Cause(), row.cause);
        }
    }
}

TEST_F(DownloadTextTest, GoesThroughTheProxyOfTheEnvironment) {
    HttpServer& proxy = server_;
    // The route is a bare path although the request line, checked below, has the full address: the
    // server finds the route by the path within it.
    proxy.Route("/dane/a.txt", Response{.body = "through the proxy"});
    environment_.Set("http_proxy", proxy.Url(""));
    struct Row {
        std::string noProxy;
        std::string expected;
    };
    const std::string address = "http://quotes.invalid/dane/a.txt";
    // The host name cannot be resolved, so getting the body proves that the proxy was used. A
    // no_proxy entry for another host changes nothing; one for this host sends the fetch straight
    // to the name, which fails.
    const std::vector<Row> rows = {
        {"", "through the proxy"},
        {"elsewhere.invalid", "through the proxy"},
        {"quotes.invalid", "Cannot open URL " + address}, // bypassed: the name does not resolve
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.noProxy);
        environment_.Set("no_proxy", row.noProxy);
        EXPECT_EQ(Outcome(address), row.expected);
    }

    const auto requests = proxy.Requests();
    // Two of the three rows go through the proxy. A third request here would mean that no_proxy
    // was not heeded.
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        // A proxy gets the full address in the request line, where a server asked directly gets
        // the path alone, as in "GET /data.txt?day=1 HTTP/1.1" above.
        EXPECT_EQ(request.Line(), "GET " + address + " HTTP/1.1");
        EXPECT_EQ(request.HeaderValue("Host"), "quotes.invalid");
        EXPECT_EQ(request.HeaderValue("Cache-Control"), "no-cache");
    }
}

TEST_F(DownloadTextTest, AsksTheHttpsProxyForATunnel) {
    environment_.Set("https_proxy", server_.Url(""));
    const std::string address = "https://quotes.invalid/dane/a.txt";

    // The local proxy refuses the tunnel: the server itself never answered.
    EXPECT_EQ(Outcome(address), "Cannot open URL " + address);
    const auto requests = server_.Requests();
    // A single CONNECT and nothing after it: once the tunnel is refused, the request for the file
    // is not sent to the proxy in the clear.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Line(), "CONNECT quotes.invalid:443 HTTP/1.1");
}

TEST_F(DownloadTextTest, LeavesNothingOpenOnAnyWayOut) {
    {
        // The library's one-time set-up, against a server that is gone, with its sockets, before
        // the count: a server still closing its side of a connection would be counted.
        HttpServer warmUp;
        DownloadText(warmUp.Url("/warm-up"));
    }
    // The fixture's server_ is open at both counts, so its descriptors cancel out.
    const std::size_t before = OpenDescriptors();
    {
        // The block destroys this server before the second count, so its own sockets are gone and
        // a descriptor left by a fetch is what would remain.
        HttpServer server;
        server.Route("/whole", Response{.body = Letters(5000)});
        server.Route("/cut",
                     Response{.body = Letters(5000), .ending = Ending::Close, .cutAfter = 10});
        server.Route("/silent", Response{.ending = Ending::NoAnswer});
        // The ways out are a whole body, an address without a route, a body cut short, no answer
        // and a name that does not resolve. What each returns is checked in other tests; here
        // Outcome just keeps an error from ending the loop.
        for (const auto& address :
             {server.Url("/whole"), server.Url("/missing"), server.Url("/cut"),
              server.Url("/silent"), std::string("http://quotes.invalid/")})
            Outcome(address);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

} // namespace
} // namespace kursofon
