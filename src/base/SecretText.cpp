/*
 * Keeps text in one heap block that is zeroed over its whole capacity before it is freed. Growth
 * goes through MoveTo, which copies into a new block and has Clear wipe the old one. Moving an
 * object hands over the pointer and empties the source, so each block has one owner. The size
 * never exceeds the capacity, and a null pointer goes with zero for both.
 */
#include "base/SecretText.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kursofon {

SecretText::SecretText(std::string_view text) {
    Append(text);
}

SecretText::SecretText(SecretText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        Clear();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

SecretText::~SecretText() {
    Clear();
}

// The copy is made first, so text may view this object's own bytes, and a failed allocation leaves
// the old text in place.
SecretText& SecretText::Assign(std::string_view text) {
    SecretText replacement(text);
    return *this = std::move(replacement);
}

void SecretText::Reserve(std::size_t size) {
    if (size > capacity_)
        MoveTo(size, {});
}

void SecretText::Append(std::string_view more) {
    if (more.empty())
        return;
    if (size_ + more.size() > capacity_) {
        // Doubling keeps repeated appends cheap: with 10 bytes filling a capacity of 10, one more
        // moves to 20, 15 more to 25.
        MoveTo(std::max(size_ + more.size(), 2 * capacity_), more);
        return;
    }
    // The room past the text never overlaps the text itself, whatever part of it more is.
    std::memcpy(data_ + size_, more.data(), more.size());
    size_ += more.size();
}

char* SecretText::Extend(std::size_t count) {
    if (size_ + count > capacity_)
        MoveTo(std::max(size_ + count, 2 * capacity_), {});
    char* room = data_ + size_;
    if (count > 0)
        std::memset(room, 0, count);
    size_ += count;
    return room;
}

void SecretText::MoveTo(std::size_t capacity, std::string_view more) {
    // more may lie in the storage about to be zeroed: both are copied before it goes.
    char* larger = new char[capacity];
    if (size_ > 0)
        std::memcpy(larger, data_, size_);
    if (!more.empty())
        std::memcpy(larger + size_, more.data(), more.size());
    // Taken before Clear, which sets size_ to zero.
    const std::size_t size = size_ + more.size();
    Clear();
    data_ = larger;
    size_ = size;
    capacity_ = capacity;
}

void SecretText::Truncate(std::size_t size) noexcept {
    if (size >= size_)
        return;
    explicit_bzero(data_ + size, size_ - size);
    size_ = size;
}

void SecretText::Clear() noexcept {
    if (data_ != nullptr) {
        // Unlike memset, explicit_bzero is not optimised away before the delete.
        explicit_bzero(data_, capacity_);
        delete[] data_;
    }
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

bool operator==(const SecretText& a, std::string_view b) noexcept {
    return a.View() == b;
}

} // namespace kursofon
