/*
 * Finds the last occurrence of a string, or the last line break, by working backwards from the
 * end. FindLast picks a scan once, by what the processor offers, and Run turns text and needle
 * into a count of candidate starts for it. The vector scans test 16 or 32 starts at a time on the
 * needle's first and last bytes and pass the survivors to CheckCandidates; too few starts for one
 * block fall to the next narrower scan. The search_detail functions reach each scan directly.
 */
#include "quotes/ReverseSearch.h"

#include "base/TextLines.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KURSOFON_X86 1
#endif

namespace kursofon {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// The candidate at `at` agrees with needle in its first and last bytes; compares the rest.
inline bool MiddleMatches(const char* at, std::string_view needle) {
    // The size test also keeps needle.size() - 2 from wrapping round for a one-byte needle.
    return needle.size() <= 2 || std::memcmp(at + 1, needle.data() + 1, needle.size() - 2) == 0;
}

// Each function below searches the candidate starts [0, count) of data, highest first; data
// holds count + needle.size() - 1 bytes, so nothing past it is ever read.

std::size_t ScanBytes(const char* data, std::size_t count, std::string_view needle) {
    const char first = needle.front();
    const char last = needle.back();
    const std::size_t lastOffset = needle.size() - 1;
    // Testing before decrementing lets start reach 0 without the unsigned index wrapping.
    for (std::size_t start = count; start-- > 0;)
        if (data[start] == first && data[start + lastOffset] == last &&
            MiddleMatches(data + start, needle))
            return start;
    return npos;
}

// Bit i of mask marks the candidate block + i; tries them from the highest.
template <typename Mask>
inline std::size_t CheckCandidates(const char* data, std::size_t block, Mask mask,
                                   std::string_view needle) {
    while (mask != 0) {
        // For mask 0b10010 this gives bit 4 first and, once that is cleared, bit 1, so the first
        // match found is the last one in the block.
        const int bit = std::bit_width(mask) - 1;
        if (MiddleMatches(data + block + bit, needle))
            return block + bit;
        mask &= ~(Mask{1} << bit);
    }
    return npos;
}

#ifdef KURSOFON_X86

// Bit i of the result is set when at[i] equals the needle's first byte and at[i + lastOffset] its
// last. The loads need no alignment.
inline std::uint32_t PairMask16(const char* at, std::size_t lastOffset, __m128i first,
                                __m128i last) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + lastOffset));
    const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(head, first), _mm_cmpeq_epi8(tail, last));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(both));
}

std::size_t ScanSse2(const char* data, std::size_t count, std::string_view needle) {
    constexpr std::size_t width = 16;
    // A full block at 0 would read past the data when there are fewer than 16 starts.
    if (count < width)
        return ScanBytes(data, count, needle);
    const std::size_t lastOffset = needle.size() - 1;
    const __m128i first = _mm_set1_epi8(needle.front());
    const __m128i last = _mm_set1_epi8(needle.back());
    std::size_t top = count;
    // With count 40 the blocks cover starts 24 to 39 and 8 to 23; starts 0 to 7 are left for the
    // overlapping block below.
    for (; top >= width; top -= width) {
        const std::size_t block = top - width;
        const std::uint32_t mask = PairMask16(data + block, lastOffset, first, last);
        if (mask != 0)
            if (const std::size_t found = CheckCandidates(data, block, mask, needle); found != npos)
                return found;
    }
    if (top == 0)
        return npos;
    // the rest, through a block at 0 that overlaps ones already searched: their candidates
    // failed there and fail again
    return CheckCandidates(data, 0, PairMask16(data, lastOffset, first, last), needle);
}

__attribute__((target("avx2"), always_inline)) inline __m256i
PairMatches32(const char* at, std::size_t lastOffset, __m256i first, __m256i last) {
    const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + lastOffset));
    return _mm256_and_si256(_mm256_cmpeq_epi8(head, first), _mm256_cmpeq_epi8(tail, last));
}

// The target attribute allows AVX2 instructions in this function alone, so it may run only on a
// processor that has them. With count 110 the double step covers starts 46 to 109, the single
// block 14 to 45, and the overlapping block at 0 the remaining 14.
__attribute__((target("avx2"))) std::size_t ScanAvx2(const char* data, std::size_t count,
                                                     std::string_view needle) {
    constexpr std::size_t width = 32;
    if (count < width)
        return ScanSse2(data, count, needle);
    const std::size_t lastOffset = needle.size() - 1;
    const __m256i first = _mm256_set1_epi8(needle.front());
    const __m256i last = _mm256_set1_epi8(needle.back());
    std::size_t top = count;
    // two blocks a step: one test of both keeps the loop short where nothing agrees
    for (; top >= 2 * width; top -= 2 * width) {
        const std::size_t block = top - 2 * width;
        const __m256i low = PairMatches32(data + block, lastOffset, first, last);
        const __m256i high = PairMatches32(data + block + width, lastOffset, first, last);
        const __m256i either = _mm256_or_si256(low, high);
        if (_mm256_testz_si256(either, either))
            continue;
        // The high block fills the upper 32 bits, so bit i still means block + i and later starts
        // are tried first. Each half is cast to 32 bits unsigned before widening, since movemask
        // returns an int whose sign would otherwise spread upwards.
        const std::uint64_t mask =
            std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32 |
            static_cast<std::uint32_t>(_mm256_movemask_epi8(low));
        if (const std::size_t found = CheckCandidates(data, block, mask, needle); found != npos)
            return found;
    }
    if (top >= width) {
        const std::size_t block = top - width;
        const auto mask = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(PairMatches32(data + block, lastOffset, first, last)));
        if (const std::size_t found = CheckCandidates(data, block, mask, needle); found != npos)
            return found;
        // Leaves top at 0 when this block began at the start of the data, which ends the search
        // below.
        top = block;
    }
    if (top == 0)
        return npos;
    // as in ScanSse2, the rest through an overlapping block at 0
    const auto mask = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(PairMatches32(data, lastOffset, first, last)));
    return CheckCandidates(data, 0, mask, needle);
}

#endif

using Scan = std::size_t (*)(const char*, std::size_t, std::string_view);

std::size_t Run(Scan scan, std::string_view text, std::string_view needle) {
    // The scans rely on this check: they read needle.front(), and the count below would wrap for a
    // needle longer than the text. A text of 10 bytes and a needle of 3 give 8 starts.
    if (needle.empty() || needle.size() > text.size())
        return npos;
    return scan(text.data(), text.size() - needle.size() + 1, needle);
}

Scan BestScan() {
#ifdef KURSOFON_X86
    if (search_detail::Avx2Available())
        return ScanAvx2;
    return ScanSse2;
#else
    return ScanBytes;
#endif
}

} // namespace

std::size_t FindLast(std::string_view text, std::string_view needle) {
    // A local static is initialised once, even with several threads, so the processor is asked
    // only on the first call.
    static const Scan scan = BestScan();
    return Run(scan, text, needle);
}

std::size_t FindLastLineBreak(std::string_view text) {
    // memrchr per byte value, over windows that double as they go back, so a near break is
    // found at once and a far one still at memrchr's speed
    std::size_t end = text.size();
    std::size_t window = 64;
    while (end > 0) {
        // For 1000 bytes the windows begin at 936, 808 and 552, with sizes 64, 128 and 256. They
        // also bound the cost of a byte value that is absent: without them its memrchr would run
        // back over the whole text.
        const std::size_t begin = end > window ? end - window : 0;
        const char* from = text.data() + begin;
        const auto* cr = static_cast<const char*>(memrchr(from, CarriageReturn, end - begin));
        const auto* lf = static_cast<const char*>(memrchr(from, LineFeed, end - begin));
        // The later of the two wins, so a CR LF pair gives the position of its LF.
        const char* found = cr == nullptr ? lf : lf == nullptr ? cr : std::max(cr, lf);
        if (found != nullptr)
            return static_cast<std::size_t>(found - text.data());
        end = begin;
        // Growth stops at 1 MiB.
        window = std::min<std::size_t>(window * 2, std::size_t{1} << 20);
    }
    return npos;
}

namespace search_detail {

std::size_t FindLastPortable(std::string_view text, std::string_view needle) {
    return Run(ScanBytes, text, needle);
}

#ifdef KURSOFON_X86
std::size_t FindLastSse2(std::string_view text, std::string_view needle) {
    return Run(ScanSse2, text, needle);
}
// Callers must check Avx2Available first, since nothing here falls back on a processor without
// AVX2.
std::size_t FindLastAvx2(std::string_view text, std::string_view needle) {
    return Run(ScanAvx2, text, needle);
}
bool Avx2Available() {
    return __builtin_cpu_supports("avx2");
}
#else
// Without x86 both vector names run the byte scan, so callers still link and get the same results.
std::size_t FindLastSse2(std::string_view text, std::string_view needle) {
    return FindLastPortable(text, needle);
}
std::size_t FindLastAvx2(std::string_view text, std::string_view needle) {
    return FindLastPortable(text, needle);
}
bool Avx2Available() {
    return false;
}
#endif

} // namespace search_detail
} // namespace kursofon
