#include "quotes/DownloadText.h"

#include "base/Errors.h"

#include <curl/curl.h>
#include <sys/mman.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>

namespace kursofon {
namespace {

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

struct HeaderListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListFree>;

constexpr const char* kAgentName = "Kursofon/" KURSOFON_VERSION;
constexpr long kMaxRedirects = 10;
constexpr const char* kAllowedProtocols = "http,https";
// Larger than libcurl's 16 KB default: fewer callbacks on big bodies, still small beside them.
constexpr long kReceiveBufferBytes = 128 * 1024;

// What one transfer gathers through libcurl's callbacks.
struct Transfer {
    CURL* handle = nullptr;
    std::string body;
    bool bodyStarted = false;
    // Final (non-1xx) status lines received, one per answer, redirects included.
    long answers = 0;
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

// Filling a large fresh buffer costs one page fault per 4 KB page, which can take longer than
// receiving the bytes; huge pages cut the faults to one per 2 MB. Only a hint: its failure is fine.
void PreferHugePages(char* buffer, std::size_t size) {
    constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
    if (size < 4 * kHugePage)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(buffer);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + size) & ~(kHugePage - 1);
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Sizes the result once from the announced length, so a large body is never copied while the
// string grows (that would need twice its size at the peak).
void ReserveAnnouncedLength(Transfer& transfer) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) !=
            CURLE_OK ||
        length <= 0)
        return;
    try {
        transfer.body.reserve(static_cast<std::size_t>(length));
    } catch (const std::exception&) {
        // An absurd announced length: grow with what really arrives instead.
        return;
    }
    PreferHugePages(transfer.body.data(), transfer.body.capacity());
}

// libcurl passes only the body of the answer it does not follow; bodies of redirects are skipped.
std::size_t ReceiveBody(char* data, std::size_t size, std::size_t count, void* context) noexcept {
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t bytes = size * count;
    try {
        if (!transfer.bodyStarted) {
            transfer.bodyStarted = true;
            ReserveAnnouncedLength(transfer);
        }
        transfer.body.append(data, bytes);
        return bytes;
    } catch (...) {
        transfer.failure = std::current_exception();
        return 0; // anything but `bytes` makes libcurl stop with CURLE_WRITE_ERROR
    }
}

std::size_t ReceiveHeader(char* data, std::size_t size, std::size_t count, void* context) noexcept {
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        const auto space = line.find(' ');
        if (space != std::string_view::npos && space + 1 < line.size() && line[space + 1] >= '2' &&
            line[space + 1] <= '9')
            ++transfer.answers;
    }
    return bytes;
}

// The split between the two errors: the server has answered once a status line of the request
// in flight has arrived. libcurl counts a redirect as followed before it connects to the new
// address, so a redirect whose target cannot be reached still counts as no answer. Endless
// redirects are no answer either. Everything that goes wrong after that is a broken read.
bool AnswerBegun(const Transfer& transfer, CURLcode result) {
    if (result == CURLE_TOO_MANY_REDIRECTS)
        return false;
    long redirects = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_REDIRECT_COUNT, &redirects);
    return transfer.answers > redirects;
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
        ok_ = ok_ && curl_easy_setopt(handle_, option, value) == CURLE_OK;
        return *this;
    }
    bool Ok() const { return ok_; }

private:
    CURL* handle_;
    bool ok_ = true;
};

} // namespace

std::string DownloadText(const std::string& address) {
    return DownloadText(address, {});
}

std::string DownloadText(const std::string& address, const FetchTimeouts& timeouts) {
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
    // The proxy comes from http_proxy, https_proxy and no_proxy: libcurl reads them by default.
    const bool configured =
        Options(handle.get())
            .Set(CURLOPT_USERAGENT, kAgentName)
            .Set(CURLOPT_HTTPHEADER, headers.get())
            .Set(CURLOPT_PROTOCOLS_STR, kAllowedProtocols)
            .Set(CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols)
            .Set(CURLOPT_FOLLOWLOCATION, 1L)
            .Set(CURLOPT_MAXREDIRS, kMaxRedirects)
            .Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()))
            // Receiving nothing at all for the whole period breaks the transfer.
            .Set(CURLOPT_LOW_SPEED_LIMIT, 1L)
            .Set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.silence.count()))
            .Set(CURLOPT_NOSIGNAL, 1L)
            .Set(CURLOPT_BUFFERSIZE, kReceiveBufferBytes)
            // A proxy's answer to CONNECT is not the server's answer.
            .Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)
            .Set(CURLOPT_WRITEFUNCTION, &ReceiveBody)
            .Set(CURLOPT_WRITEDATA, &transfer)
            .Set(CURLOPT_HEADERFUNCTION, &ReceiveHeader)
            .Set(CURLOPT_HEADERDATA, &transfer)
            .Ok();
    if (!configured)
        ThrowCannotInitialize();

    CURLcode result = curl_easy_setopt(handle.get(), CURLOPT_URL, address.c_str());
    if (result == CURLE_OK)
        result = curl_easy_perform(handle.get());
    if (result == CURLE_OK)
        return std::move(transfer.body);
    if (transfer.failure)
        std::rethrow_exception(transfer.failure);
    if (!AnswerBegun(transfer, result))
        throw Exception("Cannot open URL " + address);
    throw Exception("Cannot read URL " + address);
}

} // namespace kursofon
