#include "web/GrowingBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace kursofon {
namespace {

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

// Gives the whole pages within [begin, end) back to the system; they read as zeros afterwards.
void ReleasePages(char* begin, char* end) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

} // namespace

void MoveToLargerBuffer(std::string& text, std::size_t capacity) {
    constexpr std::size_t kStep = 2 * 1024 * 1024;
    std::string larger;
    larger.reserve(capacity);
    PreferHugePages(larger.data(), larger.capacity());
    char* const old = text.data();
    for (std::size_t copied = 0; copied < text.size();) {
        const std::size_t step = std::min(kStep, text.size() - copied);
        larger.append(old + copied, step);
        copied += step;
        // The old text is dropped below; what of it is copied is not read again.
        if (text.size() >= 2 * kStep)
            ReleasePages(old + copied - step, old + copied);
    }
    text.swap(larger);
}

void ReleaseRoomPastTheEnd(std::string& text) {
    // Past the terminating zero, which stays.
    ReleasePages(text.data() + text.size() + 1, text.data() + text.capacity());
}

} // namespace kursofon
