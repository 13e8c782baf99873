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

SecretText& SecretText::Assign(std::string_view text) {
    SecretText replacement(text);
    return *this = std::move(replacement);
}

void SecretText::Reserve(std::size_t size) {
    if (size <= capacity_)
        return;
    char* larger = new char[size];
    if (size_ > 0)
        std::memcpy(larger, data_, size_);
    const std::size_t kept = size_;
    Clear(); // the old storage is zeroed before it goes
    data_ = larger;
    size_ = kept;
    capacity_ = size;
}

void SecretText::Append(std::string_view more) {
    if (more.empty())
        return;
    if (size_ + more.size() > capacity_)
        Reserve(std::max(size_ + more.size(), 2 * capacity_));
    std::memcpy(data_ + size_, more.data(), more.size());
    size_ += more.size();
}

void SecretText::Truncate(std::size_t size) noexcept {
    if (size >= size_)
        return;
    explicit_bzero(data_ + size, size_ - size);
    size_ = size;
}

void SecretText::Clear() noexcept {
    if (data_ != nullptr) {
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
