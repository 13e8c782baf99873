#pragma once

#include <cstddef>
#include <string_view>

namespace kursofon {

// Text that must leave no trace in memory once it is no longer needed: the SMTP password and its
// Base64. Its storage is zeroed before it is freed, also when the text grows and moves to larger
// storage. It cannot be copied by accident: it moves, and a copy is asked for with Copy(). It reads
// as a std::string_view, which copies nothing.
class SecretText {
public:
    SecretText() noexcept = default;
    explicit SecretText(std::string_view text);
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(SecretText&& other) noexcept;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText();

    // Replaces the text with a copy of text, anything a std::string_view is made from (a template,
    // so that "= {}" stays the empty text; unconstrained, since Qt 6.4's moc cannot read the
    // standard <concepts> header).
    template <typename Text> SecretText& operator=(const Text& text) {
        return Assign(std::string_view(text));
    }

    SecretText Copy() const { return SecretText(View()); }

    std::string_view View() const noexcept { return {data_, size_}; }
    operator std::string_view() const noexcept { return View(); }
    const char* Data() const noexcept { return data_; }
    std::size_t Size() const noexcept { return size_; }
    bool Empty() const noexcept { return size_ == 0; }

    void Append(std::string_view more);
    // Room for size bytes in all, so that appending up to them moves nothing.
    void Reserve(std::size_t size);
    // Drops all but the first size bytes, zeroing the rest.
    void Truncate(std::size_t size) noexcept;
    // Zeroes and frees the storage.
    void Clear() noexcept;

private:
    SecretText& Assign(std::string_view text);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

bool operator==(const SecretText& a, std::string_view b) noexcept;

} // namespace kursofon
