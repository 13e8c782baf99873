/*
 * Serves routed responses over loopback HTTP and can break them off in chosen ways. One thread
 * accepts connections and gives each its own worker, which reads one request, records it, looks up
 * the route and answers; the connection then closes. mutex_ guards the routes, the recorded
 * requests and the worker list, and is not held while a handler runs or bytes are sent. The
 * eventfd stop_ is polled in every wait, so the destructor can end all threads even in the middle
 * of an endless or stalled answer.
 */
#include "support/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace kursofon::test {
namespace {

constexpr std::size_t kChunkBytes = 16 * 1024;
// Checked before each read of up to 4096 bytes, so a head may pass the limit by that much before
// it is refused.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;

[[noreturn]] void ThrowSystemError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The casts matter: std::tolower is undefined for negative char values other than EOF.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "http://host:port/a?b" -> "/a?b"; a target that is already a path stays as it is.
std::string_view PathOf(std::string_view target) {
    const auto scheme = target.find("://");
    if (scheme == std::string_view::npos)
        return target;
    const auto path = target.find('/', scheme + 3);
    return path == std::string_view::npos ? std::string_view("/") : target.substr(path);
}

std::string_view ReasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// A route that sets either header itself replaces the computed framing, so a test can announce a
// length that does not match the body.
bool NamesFraming(const std::vector<Header>& headers) {
    return std::ranges::any_of(headers, [](const Header& header) {
        return EqualIgnoringCase(header.name, "Content-Length") ||
               EqualIgnoringCase(header.name, "Transfer-Encoding");
    });
}

std::string Head(const Response& response) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " ";
    head.append(ReasonPhrase(response.status)).append("\r\n");
    // The announced length is that of the whole body even when the ending cuts it, which is how a
    // client can tell that bytes are missing. An endless answer that is not chunked announces no
    // length, so its body runs until the connection closes.
    if (!NamesFraming(response.headers)) {
        if (response.chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else if (response.ending != Ending::Endless)
            head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    }
    head += "Connection: close\r\n";
    for (const auto& header : response.headers)
        head += header.name + ": " + header.value + "\r\n";
    return head + "\r\n";
}

// Expects the head without its closing blank line. In "GET /a HTTP/1.1" the spaces at 3 and 6 give
// the target "/a"; with fewer than two spaces there is no request. Header lines without a colon
// are skipped.
std::optional<Request> ParseHead(std::string_view head) {
    Request request;
    auto lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    const auto firstSpace = requestLine.find(' ');
    const auto lastSpace = requestLine.rfind(' ');
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace)
        return std::nullopt;
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    request.version = requestLine.substr(lastSpace + 1);
    while (lineEnd != std::string_view::npos) {
        const auto start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        // On the last line lineEnd is npos, and substr cuts the oversized count at the end of
        // head.
        const std::string_view line = head.substr(start, lineEnd - start);
        const auto colon = line.find(':');
        if (colon != std::string_view::npos)
            request.headers.push_back(
                {std::string(line.substr(0, colon)), std::string(Trim(line.substr(colon + 1)))});
    }
    return request;
}

// One accepted connection, non-blocking, every wait also ended by the server's stop.
class Connection {
public:
    Connection(FileDescriptor socket, int stopFd) : socket_(std::move(socket)), stopFd_(stopFd) {}

    std::optional<Request> ReadRequest() {
        std::string received;
        std::size_t headEnd;
        // The search covers everything received so far, because the blank line may be split
        // between two reads.
        while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
            if (received.size() > kMaxHeadBytes || !Receive(received))
                return std::nullopt;
        }
        auto request = ParseHead(std::string_view(received).substr(0, headEnd));
        if (!request)
            return std::nullopt;
        // A body sent with the request is read and dropped, so that closing sends no reset.
        std::size_t bodyLength = 0;
        // With no Content-Length, or one that does not start with a digit, bodyLength stays 0 and
        // nothing more is read.
        const std::string length = request->HeaderValue("Content-Length");
        std::from_chars(length.data(), length.data() + length.size(), bodyLength);
        // The 4 is the blank line's "\r\n\r\n": with headEnd at 50 and 60 bytes received, 6 bytes
        // of the body are already here.
        while (received.size() - headEnd - 4 < bodyLength)
            if (!Receive(received))
                return std::nullopt;
        return request;
    }

    void Answer(const Response& response) {
        if (response.ending == Ending::NoAnswer)
            return;
        if (response.ending == Ending::HeadCut) {
            const std::string head = Head(response);
            // Leaving out at least the last CR LF means the head never completes, however large
            // cutAfter is.
            SendAll(std::string_view(head).substr(0, std::min(response.cutAfter, head.size() - 2)));
            return;
        }
        if (response.ending == Ending::Endless) {
            AnswerEndlessly(response);
            return;
        }
        // cutAfter counts body bytes only; the head goes out whole for these endings.
        const std::size_t sent = response.ending == Ending::Complete
                                     ? response.body.size()
                                     : std::min(response.cutAfter, response.body.size());
        const std::string_view body = std::string_view(response.body).substr(0, sent);
        if (!SendAll(Head(response)))
            return;
        const bool complete = response.ending == Ending::Complete;
        if (!(response.chunked ? SendChunked(body, complete, response.pause)
                               : SendPaced(body, response.pause)))
            return;
        if (response.ending == Ending::Reset) {
            // With a linger time of zero, closing the socket sends a reset instead of an orderly
            // end. The close itself comes when the Connection is destroyed.
            const linger abortive{.l_onoff = 1, .l_linger = 0};
            setsockopt(socket_.Get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        } else if (response.ending == Ending::Stall) {
            // Keeps the socket open with the answer unfinished; returning would close it and show
            // the client an end of stream.
            WaitForClientToLeave();
        }
    }

private:
    // Waits until the socket is ready for events; false when the server stops first.
    bool WaitFor(short events) {
        pollfd fds[] = {{socket_.Get(), events, 0}, {stopFd_, POLLIN, 0}};
        while (poll(fds, 2, -1) < 0)
            if (errno != EINTR)
                return false;
        // The stop wins even when the socket is ready as well. An error or hang-up on the socket
        // gives true, and the next recv or send reports it.
        return (fds[1].revents & POLLIN) == 0;
    }

    // Appends what arrives; false at the end of the stream, on an error or at the server's stop.
    bool Receive(std::string& received) {
        char buffer[4096];
        for (;;) {
            const ssize_t count = recv(socket_.Get(), buffer, sizeof buffer, 0);
            if (count > 0) {
                received.append(buffer, static_cast<std::size_t>(count));
                return true;
            }
            // errno means something only when count is negative, so the end of the stream is
            // tested first.
            if (count == 0 || (errno != EAGAIN && errno != EINTR) || !WaitFor(POLLIN))
                return false;
        }
    }

    bool SendAll(std::string_view bytes) {
        while (!bytes.empty()) {
            // MSG_NOSIGNAL turns a write to a departed client into an EPIPE error; the default
            // SIGPIPE would end the whole test program.
            const ssize_t count = send(socket_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (count > 0)
                bytes.remove_prefix(static_cast<std::size_t>(count));
            else if ((errno != EAGAIN && errno != EINTR) || !WaitFor(POLLOUT))
                return false;
        }
        return true;
    }

    // Waits for pause; false when the server stops first.
    bool Pause(std::chrono::milliseconds pause) {
        pollfd stop = {stopFd_, POLLIN, 0};
        // A fixed end time keeps interrupted polls from lengthening the pause.
        const auto until = std::chrono::steady_clock::now() + pause;
        for (;;) {
            // Rounded up, since 0.4 ms left would otherwise count as 0 and end the pause early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return true;
            const int ready = poll(&stop, 1, static_cast<int>(left.count()));
            if (ready > 0 || (ready < 0 && errno != EINTR))
                return false;
        }
    }

    // All of bytes at once, or with a pause set, one at a time, each after the pause.
    bool SendPaced(std::string_view bytes, std::chrono::milliseconds pause) {
        if (pause.count() <= 0)
            return SendAll(bytes);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (!Pause(pause) || !SendAll(bytes.substr(i, 1)))
                return false;
        return true;
    }

    bool SendChunked(std::string_view body, bool withLastChunk,
                     std::chrono::milliseconds pause = {}) {
        // Without a pause, 40000 bytes go out as chunks of 16384, 16384 and 7232 bytes, with the
        // sizes "4000", "4000" and "1c40" in hex. With one, each byte is a chunk of its own.
        const std::size_t pieceBytes = pause.count() > 0 ? 1 : kChunkBytes;
        while (!body.empty()) {
            const auto piece = body.substr(0, pieceBytes);
            if (pause.count() > 0 && !Pause(pause))
                return false;
            char size[16];
            const auto end = std::to_chars(size, size + sizeof size, piece.size(), 16).ptr;
            if (!SendAll(std::string(size, end) + "\r\n") || !SendAll(piece) || !SendAll("\r\n"))
                return false;
            body.remove_prefix(piece.size());
        }
        // Leaving out the zero-length chunk is what marks a chunked body as cut short.
        return !withLastChunk || SendAll("0\r\n\r\n");
    }

    // Sends the body again and again until the client leaves or the server stops.
    void AnswerEndlessly(const Response& response) {
        // An empty body would make the loop below spin without touching the socket, so it would
        // notice neither the client leaving nor the stop.
        if (response.body.empty() || !SendAll(Head(response)))
            return;
        while (response.chunked ? SendChunked(response.body, false, response.pause)
                                : SendPaced(response.body, response.pause)) {
        }
    }

    void WaitForClientToLeave() {
        // Whatever the client still sends is dropped each round, so a long stall does not gather
        // memory.
        std::string ignored;
        while (Receive(ignored))
            ignored.clear();
    }

    FileDescriptor socket_;
    // Borrowed from the server, which joins its workers before closing it.
    int stopFd_;
};

} // namespace

std::string Request::Line() const {
    return method + " " + target + " " + version;
}

// The first header of that name wins; a missing one and an empty one both give "".
std::string Request::HeaderValue(std::string_view name) const {
    for (const auto& header : headers)
        if (EqualIgnoringCase(header.name, name))
            return header.value;
    return {};
}

Response Response::Redirect(std::string location, int status) {
    return Response{.status = status, .headers = {{"Location", std::move(location)}}};
}

HttpServer::HttpServer() : HttpServer("127.0.0.1", 0) {}

HttpServer::HttpServer(const std::string& loopbackAddress, std::uint16_t port)
    : address_(loopbackAddress),
      listener_(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)),
      stop_(eventfd(0, EFD_CLOEXEC)) {
    if (!listener_ || !stop_)
        ThrowSystemError("HttpServer socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, address_.c_str(), &address.sin_addr) != 1 ||
        (ntohl(address.sin_addr.s_addr) >> 24) != 127)
        throw std::invalid_argument("not a loopback address: " + address_);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    // Port 0 lets the system choose a free port, so getsockname reads back the real one.
    if (bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_.Get(), SOMAXCONN) != 0 ||
        getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        ThrowSystemError("HttpServer listen");
    port_ = ntohs(address.sin_port);
    // Started last, because a throw after this point would destroy a joinable thread and terminate
    // the program.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

HttpServer::~HttpServer() {
    const std::uint64_t one = 1;
    // Nobody reads the eventfd, so this one write leaves it readable for the acceptor and every
    // worker.
    [[maybe_unused]] const auto written = write(stop_.Get(), &one, sizeof one);
    // Once the acceptor has ended, no worker can be added to the list taken below.
    acceptor_.join();
    std::vector<Worker> workers;
    {
        const std::lock_guard lock(mutex_);
        // The threads are joined without the lock, as a worker may still need mutex_ to finish its
        // request.
        workers.swap(workers_);
    }
    for (auto& worker : workers)
        worker.thread.join();
}

std::string HttpServer::Url(std::string_view path) const {
    return "http://" + address_ + ":" + std::to_string(port_) + std::string(path);
}

void HttpServer::Route(std::string target, Response response) {
    // Connections share one copy, which stays alive for an answer in progress even if the route is
    // replaced meanwhile.
    auto shared = std::make_shared<const Response>(std::move(response));
    const std::lock_guard lock(mutex_);
    routes_[std::move(target)] = [shared](const Request&) { return shared; };
}

void HttpServer::Route(std::string target, Handler handler) {
    const std::lock_guard lock(mutex_);
    // The handler runs on the worker's thread, so requests arriving together may call it at the
    // same time.
    routes_[std::move(target)] = [handler = std::move(handler)](const Request& request) {
        return std::make_shared<const Response>(handler(request));
    };
}

std::vector<Request> HttpServer::Requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<Request> HttpServer::TakeRequests() {
    const std::lock_guard lock(mutex_);
    // Reading and clearing under one lock loses no request recorded in between.
    return std::exchange(requests_, {});
}

void HttpServer::AcceptLoop() {
    pollfd fds[] = {{listener_.Get(), POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents & POLLIN)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        // The listener is non-blocking, so a client that has gone since the poll makes accept4
        // fail instead of hanging the loop.
        FileDescriptor socket(
            accept4(listener_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket)
            continue;
        ++connections_;
        // Tidying up at each new connection keeps finished threads from piling up over a long run.
        JoinFinishedWorkers();
        auto done = std::make_shared<std::atomic<bool>>(false);
        // The socket is already closed when done is set, and nothing after that needs the mutex,
        // so joining a done worker is quick.
        std::thread thread([this, done, socket = std::move(socket)]() mutable {
            Serve(std::move(socket));
            *done = true;
        });
        const std::lock_guard lock(mutex_);
        workers_.push_back({std::move(thread), std::move(done)});
    }
}

void HttpServer::JoinFinishedWorkers() {
    std::vector<Worker> finished;
    {
        const std::lock_guard lock(mutex_);
        // Running workers move to the front; the range returned starts at the first finished one.
        const auto running = std::ranges::partition(workers_, [](const Worker& worker) {
                                 return !*worker.done;
                             }).begin();
        std::move(running, workers_.end(), std::back_inserter(finished));
        workers_.erase(running, workers_.end());
    }
    for (auto& worker : finished)
        worker.thread.join();
}

void HttpServer::Serve(FileDescriptor socket) {
    try {
        Connection connection(std::move(socket), stop_.Get());
        const auto request = connection.ReadRequest();
        if (!request)
            return;
        {
            // Recorded before answering, so a client that has its answer can count on finding the
            // request in Requests().
            const std::lock_guard lock(mutex_);
            requests_.push_back(*request);
        }
        connection.Answer(*AnswerFor(*request));
    } catch (const std::exception&) {
        // A failing route or a full memory ends this connection only; the client sees it cut.
    }
}

std::shared_ptr<const Response> HttpServer::AnswerFor(const Request& request) {
    Answerer answerer;
    {
        const std::lock_guard lock(mutex_);
        auto route = routes_.find(request.target);
        if (route == routes_.end())
            route = routes_.find(PathOf(request.target));
        if (route != routes_.end())
            answerer = route->second;
    }
    if (!answerer)
        return std::make_shared<const Response>(
            Response{.status = 404, .body = "No route for " + request.target + "\n"});
    // Called on a copy and without the lock, so a slow handler holds up no other connection and
    // may itself call Route or Requests.
    return answerer(request);
}

} // namespace kursofon::test
