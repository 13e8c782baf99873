#include "web/DownloadText.h"

#include "Version.h"
#include "base/Errors.h"
#include "base/LibraryHandle.h"
#include "base/StopRequest.h"
#include "web/CurlOnDemand.h"
#include "web/FetchError.h"
#include "web/GrowingBuffer.h"
#include "web/LookUpThreads.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <string_view>

namespace kursofon {
namespace {

using EasyHandle = LibraryHandle<CURL, curl_easy_cleanup>;
using MultiHandle = LibraryHandle<CURLM, curl_multi_cleanup>;
using HeaderList = LibraryHandle<curl_slist, curl_slist_free_all>;

constexpr const char* kAgentName = "Kursofon/" KURSOFON_VERSION;
constexpr long kMaxRedirects = 10;
constexpr const char* kAllowedProtocols = "http,https";
// Larger than libcurl's 16 KB default: fewer callbacks on big bodies, still small beside them.
constexpr long kReceiveBufferBytes = 128 * 1024;

using Clock = std::chrono::steady_clock;

// What one transfer gathers through libcurl's callbacks.
struct Transfer {
    CURL* handle = nullptr;
    // The body goes onto the end of this text.
    std::string* target = nullptr;
    std::size_t maxBodyBytes = 0;
    std::chrono::milliseconds silence{};
    std::size_t received = 0;
    bool bodyStarted = false;
    // Final (non-1xx) status lines received, one per answer, redirects included.
    long answers = 0;
    // Answers that libcurl follows to another address (a 3xx with a Location).
    long redirects = 0;
    // The latest answer's status, and whether its head names a place to go on to: libcurl then
    // follows it and skips its body.
    int status = 0;
    bool followed = false;
    // The blank line that ends the latest answer's head has arrived.
    bool headComplete = false;
    // The body, or the length its head announced, went past maxBodyBytes.
    bool tooLarge = false;
    // There was no memory for the body's room (strict overcommit, a limit on the process).
    bool noRoom = false;
    // A look-up was refused: an earlier one still runs (LookUpThreads).
    bool lookUpRefused = false;
    LookUpThreads lookUps;
    // When the last byte arrived, or the request went out if nothing has come since.
    Clock::time_point lastArrival = Clock::now();
    // An exception may not cross libcurl's C frames: kept here and rethrown after the transfer.
    std::exception_ptr failure;
};

// The client could not be set up. The text is kept from the program's first platform.
[[noreturn]] void ThrowCannotInitialize() {
    throw Exception("Unable to initialize Wininet");
}

bool GlobalInitOnce() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// The body's length as its head announced it; -1 when it announced none.
curl_off_t AnnouncedLength(const Transfer& transfer) {
    curl_off_t length = -1;
    if (EasyGetinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return -1;
    return length;
}

// Room for more bytes at the end of the target. At the body's start the room for all of it as
// announced, so that it is never moved while it arrives; without an announced length, twice the
// room there was, as std::string would grow.
void MakeRoom(Transfer& transfer, std::size_t more) {
    std::string& target = *transfer.target;
    if (!transfer.bodyStarted) {
        transfer.bodyStarted = true;
        const curl_off_t announced = AnnouncedLength(transfer);
        if (announced > 0) {
            const auto body = std::min(static_cast<std::size_t>(announced), transfer.maxBodyBytes);
            const std::size_t whole = target.size() + std::max(more, body);
            if (whole > target.capacity())
                MoveToLargerBuffer(target, whole);
            return;
        }
    }
    const std::size_t needed = target.size() + more;
    if (needed > target.capacity())
        MoveToLargerBuffer(target, std::max(needed, 2 * target.capacity()));
}

// The status of a status line ("HTTP/1.1 302 Found"); 0 when it names none.
int StatusOf(std::string_view line) {
    const auto space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4)
        return 0;
    int status = 0;
    for (const char digit : line.substr(space + 1, 3)) {
        if (digit < '0' || digit > '9')
            return 0;
        status = status * 10 + (digit - '0');
    }
    return status;
}

// Whether line is a Location header with a value: libcurl follows a 3xx answer that has one.
bool IsLocation(std::string_view line) {
    constexpr std::string_view name = "location:";
    if (line.size() < name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i])
            return false;
    return line.substr(name.size()).find_first_not_of(" \t\r\n") != std::string_view::npos;
}

// libcurl passes only the body of the answer it does not follow; bodies of redirects are skipped.
std::size_t ReceiveBody(char* data, std::size_t size, std::size_t count, void* context) noexcept {
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t bytes = size * count;
    transfer.lastArrival = Clock::now();
    if (bytes > transfer.maxBodyBytes - transfer.received) {
        transfer.tooLarge = true;
        return 0; // anything but `bytes` makes libcurl stop with CURLE_WRITE_ERROR
    }
    transfer.received += bytes;
    try {
        MakeRoom(transfer, bytes);
        transfer.target->append(data, bytes);
        return bytes;
    } catch (const std::bad_alloc&) {
        transfer.noRoom = true;
        return 0;
    } catch (...) {
        transfer.failure = std::current_exception();
        return 0;
    }
}

std::size_t ReceiveHeader(char* data, std::size_t size, std::size_t count, void* context) noexcept {
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t bytes = size * count;
    transfer.lastArrival = Clock::now();
    const std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        transfer.headComplete = false;
        transfer.followed = false;
        transfer.status = StatusOf(line);
        if (transfer.status >= 200)
            ++transfer.answers;
    } else if (line == "\r\n" || line == "\n") {
        transfer.headComplete = true;
        if (transfer.followed) {
            ++transfer.redirects; // libcurl skips its body, however long it says it is
            return bytes;
        }
        // Refused before a byte of the body is taken, rather than once a gigabyte has come.
        if (AnnouncedLength(transfer) > static_cast<curl_off_t>(transfer.maxBodyBytes)) {
            transfer.tooLarge = true;
            return 0;
        }
    } else if (transfer.status >= 300 && transfer.status < 400 && IsLocation(line)) {
        transfer.followed = true;
    }
    return bytes;
}

// libcurl is about to look a name up: refused while an earlier look-up still runs. An address
// written out (127.0.0.1) comes here too, though it needs no look-up: libcurl does not say which
// it is, so under a name service that has hung, a fetch of such an address fails too.
int LookUpStarts(void*, void*, void* context) noexcept {
    auto& transfer = *static_cast<Transfer*>(context);
    if (transfer.lookUps.Admit())
        return 0;
    transfer.lookUpRefused = true;
    return 1;
}

// The request is about to go out on a connection: silence counts from here.
int RequestGoesOut(void* context, char*, char*, int, int) noexcept {
    static_cast<Transfer*>(context)->lastArrival = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// Called at least once a second while the transfer runs, also when nothing arrives. Checking the
// time of the last byte, unlike libcurl's low-speed limit (an average over the period), breaks
// only a transfer that has really fallen silent, never a slow but living one.
int CheckSilence(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    const auto& transfer = *static_cast<const Transfer*>(context);
    return Clock::now() - transfer.lastArrival > transfer.silence ? 1 : 0;
}

// The split between the two errors: the server has answered once a status line of the request
// in flight has arrived. A redirect counts as followed once its head has ended, before the new
// address is connected to, so a redirect whose target cannot be reached still counts as no
// answer. Endless redirects are no answer either. Everything that goes wrong after that is a
// broken read.
bool AnswerBegun(const Transfer& transfer, CURLcode result) {
    if (result == CURLE_TOO_MANY_REDIRECTS)
        return false;
    return transfer.answers > transfer.redirects;
}

// A limit as libcurl takes it: whole milliseconds, at least one (0 would mean none).
long Milliseconds(std::chrono::milliseconds limit) {
    return std::max(1L, static_cast<long>(limit.count()));
}

// Answers always come from the origin server: a caching proxy on the way is told so too.
HeaderList NoCacheHeaders() {
    HeaderList list;
    for (const char* header : {"Cache-Control: no-cache", "Pragma: no-cache"}) {
        curl_slist* extended = curl_slist_append(list.get(), header);
        if (!extended)
            return {};
        list.release(); // the same list, now one longer
        list.reset(extended);
    }
    return list;
}

// Collects the outcome of a run of curl_easy_setopt calls.
class Options {
public:
    explicit Options(CURL* handle) : handle_(handle) {}
    template <typename Value> Options& Set(CURLoption option, Value value) {
        ok_ = ok_ && EasySetopt(handle_, option, value) == CURLE_OK;
        return *this;
    }
    bool Ok() const { return ok_; }

private:
    CURL* handle_;
    bool ok_ = true;
};

// The easy handle added to a multi handle, and removed again when this goes.
class Added {
public:
    Added(CURLM* multi, CURL* easy)
        : multi_(multi), easy_(easy), ok_(curl_multi_add_handle(multi, easy) == CURLM_OK) {}
    ~Added() {
        if (ok_)
            curl_multi_remove_handle(multi_, easy_);
    }
    Added(const Added&) = delete;
    Added& operator=(const Added&) = delete;
    bool Ok() const { return ok_; }

private:
    CURLM* multi_;
    CURL* easy_;
    bool ok_;
};

// Runs the transfer to its end, as curl_easy_perform does, but never waits longer than
// StopCheckInterval without looking at the stop request (libcurl's own wait can take a second):
// a stop ends the transfer at once with ECutShort. Ending it never waits for a look-up that
// still runs (CURLOPT_QUICK_EXIT).
CURLcode Perform(const MultiHandle& multi, Transfer& transfer) {
    CURL* const easy = transfer.handle;
    const Added added(multi.get(), easy);
    if (!added.Ok())
        ThrowCannotInitialize();
    for (;;) {
        ThrowIfStopRequested();
        int running = 0;
        const CURLMcode performed = curl_multi_perform(multi.get(), &running);
        transfer.lookUps.Restore();
        if (performed != CURLM_OK)
            return CURLE_OUT_OF_MEMORY; // the multi interface fails on nothing else here
        if (running == 0)
            break;
        if (curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(StopCheckInterval.count()),
                            nullptr) != CURLM_OK)
            return CURLE_OUT_OF_MEMORY;
    }
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            return message->data.result;
    return CURLE_RECV_ERROR; // ended without saying how: not taken for a whole body
}

// Why a transfer failed, for a person at a terminal: the fetch's own reason where it broke the
// transfer itself, else libcurl's words for it.
std::string FailureCause(const Transfer& transfer, CURLcode result, const char* curlText,
                         const FetchTimeouts& limits) {
    if (transfer.tooLarge)
        return "the body is larger than " + std::to_string(limits.maxBodyBytes) + " bytes";
    if (transfer.noRoom)
        return "no memory for the body";
    if (transfer.lookUpRefused)
        return "the name service has not yet answered an earlier look-up";
    if (result == CURLE_OK)
        return "the answer's head broke off";
    if (result == CURLE_ABORTED_BY_CALLBACK) // only CheckSilence stops a transfer that way
        return "nothing arrived for " + std::to_string(limits.silence.count()) + " ms";
    return curlText[0] != '\0' ? curlText : curl_easy_strerror(result);
}

// Appends the body of address to target; target may hold part of it when this throws.
void Fetch(const std::string& address, std::string& target, const FetchTimeouts& limits) {
    if (!GlobalInitOnce())
        ThrowCannotInitialize();
    const HeaderList headers = NoCacheHeaders();
    if (!headers)
        ThrowCannotInitialize();
    EasyHandle handle(curl_easy_init());
    if (!handle)
        ThrowCannotInitialize();

    Transfer transfer;
    transfer.handle = handle.get();
    transfer.target = &target;
    transfer.maxBodyBytes = limits.maxBodyBytes;
    transfer.silence = limits.silence;
    char curlText[CURL_ERROR_SIZE] = {};
    // The proxy and no_proxy come from the environment as libcurl reads it, and libcurl follows
    // the redirects and looks the names up; the limits hold all the same (LookUpStarts, Perform).
    const bool configured =
        Options(handle.get())
            .Set(CURLOPT_URL, address.c_str())
            .Set(CURLOPT_USERAGENT, kAgentName)
            .Set(CURLOPT_HTTPHEADER, headers.get())
            .Set(CURLOPT_FOLLOWLOCATION, 1L)
            .Set(CURLOPT_MAXREDIRS, kMaxRedirects)
            .Set(CURLOPT_PROTOCOLS_STR, kAllowedProtocols)
            .Set(CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols)
            // The look-up is part of connecting, and of the whole.
            .Set(CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(limits.connect))
            .Set(CURLOPT_TIMEOUT_MS, Milliseconds(limits.whole))
            // A look-up still running when the transfer ends is left to end by itself, never
            // waited for; LookUpStarts keeps such threads from piling up.
            .Set(CURLOPT_QUICK_EXIT, 1L)
            .Set(CURLOPT_RESOLVER_START_FUNCTION, &LookUpStarts)
            .Set(CURLOPT_RESOLVER_START_DATA, &transfer)
            .Set(CURLOPT_NOSIGNAL, 1L)
            .Set(CURLOPT_BUFFERSIZE, kReceiveBufferBytes)
            // A proxy's answer to CONNECT is not the server's answer.
            .Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)
            .Set(CURLOPT_WRITEFUNCTION, &ReceiveBody)
            .Set(CURLOPT_WRITEDATA, &transfer)
            .Set(CURLOPT_HEADERFUNCTION, &ReceiveHeader)
            .Set(CURLOPT_HEADERDATA, &transfer)
            .Set(CURLOPT_PREREQFUNCTION, &RequestGoesOut)
            .Set(CURLOPT_PREREQDATA, &transfer)
            .Set(CURLOPT_NOPROGRESS, 0L)
            .Set(CURLOPT_XFERINFOFUNCTION, &CheckSilence)
            .Set(CURLOPT_XFERINFODATA, &transfer)
            .Set(CURLOPT_ERRORBUFFER, curlText)
            .Ok();
    if (!configured)
        ThrowCannotInitialize();

    const MultiHandle multi(curl_multi_init());
    if (!multi)
        ThrowCannotInitialize();
    const CURLcode result = Perform(multi, transfer);
    // libcurl accepts an answer whose head breaks off before its blank line as complete, with an
    // empty body; the file's data would silently be missing.
    if (result == CURLE_OK && transfer.headComplete)
        return;
    if (transfer.failure)
        std::rethrow_exception(transfer.failure);
    const std::string cause = FailureCause(transfer, result, curlText, limits);
    if (result != CURLE_OK && !transfer.tooLarge && !transfer.noRoom &&
        !AnswerBegun(transfer, result))
        throw EFetchError("Cannot open URL " + address, cause);
    throw EFetchError("Cannot read URL " + address, cause);
}

} // namespace

std::string DownloadText(const std::string& address) {
    return DownloadText(address, {});
}

std::string DownloadText(const std::string& address, const FetchTimeouts& timeouts) {
    std::string body;
    Fetch(address, body, timeouts);
    return body;
}

void DownloadTextInto(const std::string& address, std::string& target) {
    DownloadTextInto(address, target, {});
}

void DownloadTextInto(const std::string& address, std::string& target,
                      const FetchTimeouts& timeouts) {
    const std::size_t kept = target.size();
    try {
        Fetch(address, target, timeouts);
    } catch (...) {
        target.resize(kept);
        // Room reserved for a large body that failed would stay taken until the next cycle; its
        // pages go back to the system, without moving (and so copying) the text that is kept.
        if (target.capacity() / 2 > kept)
            ReleaseRoomPastTheEnd(target);
        throw;
    }
}

} // namespace kursofon
