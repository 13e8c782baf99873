#pragma once

#include "base/FileDescriptor.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kursofon::test {

struct Header {
    std::string name;
    std::string value;
    bool operator==(const Header&) const = default;
};

// One request as the server read it.
struct Request {
    std::string method;
    // As sent: a path such as "/a.txt", or a whole address such as "http://host/a.txt" when the
    // client uses the server as its proxy.
    std::string target;
    std::string version;
    std::vector<Header> headers{};

    // "GET /a.txt HTTP/1.1"
    std::string Line() const;
    // The value of the first header of that name, in any case; empty when there is none.
    std::string HeaderValue(std::string_view name) const;
};

// How the server ends an answer.
enum class Ending {
    Complete, // the whole body
    Close,    // only the first cutAfter bytes of the body, then the connection is closed
    Reset,    // only the first cutAfter bytes of the body, then the connection is reset
    Stall,    // only the first cutAfter bytes of the body, then silence until the client leaves
    NoAnswer, // the connection is closed as soon as the request has been read
    Endless,  // the body over and over, never ending, until the client leaves (with no
              // Content-Length: close-delimited, or chunked)
    HeadCut,  // only the first cutAfter bytes of the head, never its blank line, then closed
};

struct Response {
    int status = 200;
    std::string body{};
    // Sent after the server's own headers. When they name Content-Length or Transfer-Encoding
    // themselves, the server adds neither.
    std::vector<Header> headers{};
    // The chunked transfer coding instead of Content-Length (which always announces the whole
    // body, also when the answer is cut).
    bool chunked = false;
    Ending ending = Ending::Complete;
    std::size_t cutAfter = 0;
    // When set, the body goes out one byte at a time (a chunk each when chunked), each byte after
    // this pause: a slow server.
    std::chrono::milliseconds pause{0};

    static Response Redirect(std::string location, int status = 302);
};

// A small HTTP/1.1 server on 127.0.0.1, in threads of its own, one per connection. It is
// listening once constructed, answers each request by the route of its target (the whole target
// first, then its path, so it also serves as a proxy: point http_proxy at Url("")), 404 where
// none matches, and closes every connection after one answer. It records every request.
class HttpServer {
public:
    using Handler = std::function<Response(const Request&)>;

    HttpServer();
    // Listening on another loopback address (such as 127.0.0.2, in a private network where
    // /etc/hosts names it), and on a given port, 0 for any free one.
    HttpServer(const std::string& loopbackAddress, std::uint16_t port);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t Port() const { return port_; }
    // "http://<address>:<port>" followed by path.
    std::string Url(std::string_view path) const;

    // Answers requests for target (a path, or a whole address) with response from now on; a later
    // call for the same target replaces it.
    void Route(std::string target, Response response);
    // Answers each request for target with what handler returns (called on a server thread).
    void Route(std::string target, Handler handler);

    // Every request so far, in the order they arrived.
    std::vector<Request> Requests() const;
    // Every request since the last call, which the server then forgets (for long runs).
    std::vector<Request> TakeRequests();
    // The connections accepted so far, also those that never sent a request it could read (such
    // as a TLS handshake).
    std::size_t Connections() const { return connections_; }

private:
    using Answerer = std::function<std::shared_ptr<const Response>(const Request&)>;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void AcceptLoop();
    void Serve(FileDescriptor socket);
    std::shared_ptr<const Response> AnswerFor(const Request& request);
    void JoinFinishedWorkers();

    std::string address_;
    FileDescriptor listener_;
    FileDescriptor stop_; // an eventfd that becomes readable, and stays so, when the server stops
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    std::map<std::string, Answerer, std::less<>> routes_;
    std::vector<Request> requests_;
    std::vector<Worker> workers_;
    std::atomic<std::size_t> connections_{0};

    std::thread acceptor_;
};

} // namespace kursofon::test
