// The search for the last line holding a symbol against a naive split-and-search, and each
// reverse search the machine can run against a byte-by-byte one. The searched bytes are placed
// once right before and once right after a page that may not be touched, so that a vector load
// past either end faults even where no sanitizer looks. The input is the symbol (short, so that
// it occurs) and then the data.

#include "quotes/RawData.h"
#include "quotes/ReverseSearch.h"

#include "FuzzCheck.h"
#include "LastLineModel.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using Search = std::size_t (*)(std::string_view, std::string_view);

std::vector<std::pair<const char*, Search>> SearchVariants() {
    namespace detail = kursofon::search_detail;
    std::vector<std::pair<const char*, Search>> variants = {
        {"FindLast", kursofon::FindLast},
        {"FindLastPortable", detail::FindLastPortable},
        {"FindLastSse2", detail::FindLastSse2},
    };
    if (detail::Avx2Available())
        variants.emplace_back("FindLastAvx2", detail::FindLastAvx2);
    return variants;
}

// Pages with no access on both sides of a room for the data: [guard][room][guard].
class GuardedRoom {
public:
    static constexpr std::size_t Capacity = std::size_t{1} << 20;

    GuardedRoom() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
        void* map =
            mmap(nullptr, Capacity + 2 * page_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            std::abort();
        base_ = static_cast<char*>(map);
        if (mprotect(base_ + page_, Capacity, PROT_READ | PROT_WRITE) != 0)
            std::abort();
    }
    ~GuardedRoom() { munmap(base_, Capacity + 2 * page_); }
    GuardedRoom(const GuardedRoom&) = delete;
    GuardedRoom& operator=(const GuardedRoom&) = delete;

    // A copy of bytes that ends where the guard page behind the room begins.
    std::string_view AgainstEnd(std::string_view bytes) {
        char* at = base_ + page_ + Capacity - bytes.size();
        std::memcpy(at, bytes.data(), bytes.size());
        return {at, bytes.size()};
    }
    // A copy of bytes that begins right after the guard page before the room.
    std::string_view AgainstStart(std::string_view bytes) {
        std::memcpy(base_ + page_, bytes.data(), bytes.size());
        return {base_ + page_, bytes.size()};
    }

private:
    std::size_t page_;
    char* base_;
};

void CheckSearches(std::string_view text, std::string_view needle) {
    static const auto variants = SearchVariants();
    const std::size_t expected = model::LastOccurrence(text, needle);
    for (const auto& [name, search] : variants)
        fuzzcheck::ExpectSame(name, search(text, needle), expected);
    fuzzcheck::ExpectSame("FindLastLineBreak", kursofon::FindLastLineBreak(text),
                          model::LastLineBreak(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static GuardedRoom room;
    FuzzedDataProvider input(data, size);
    const std::string symbol = input.ConsumeRandomLengthString(12);
    const std::string text = input.ConsumeRemainingBytesAsString();
    if (text.size() > GuardedRoom::Capacity)
        return 0;

    CheckSearches(room.AgainstEnd(text), symbol);
    CheckSearches(room.AgainstStart(text), symbol);

    kursofon::RawData raw;
    raw.SetText(text);
    const std::string_view found = raw.LastLineContaining(symbol);
    const auto expected = model::LastLineContaining(raw.Text(), symbol);
    fuzzcheck::ExpectSame("LastLineContaining", std::string(found),
                          std::string(expected ? expected->visible : std::string_view()));
    if (expected)
        fuzzcheck::ExpectSame("LastLineContaining's line start",
                              static_cast<std::size_t>(found.data() - raw.Text().data()),
                              expected->start);
    return 0;
}
