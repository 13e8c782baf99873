#pragma once

#include <cstddef>
#include <string_view>

namespace kursofon {

// Text that must leave no trace in memory once it is no longer needed: the SMTP password, its
// Base64 and every buffer a password is read into. Its storage is zeroed before it is freed, also
// when the text grows and moves to larger storage. It cannot be copied by accident: it moves, a
// copy is asked for with Copy(), and its bytes come out only through View(), asked for by name
// (no conversion to std::string_view that "std::string += secret" could take silently).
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
    const char* Data() const noexcept { return data_; }
    std::size_t Size() const noexcept { return size_; }
    bool Empty() const noexcept { return size_ == 0; }

    // more may be the text's own bytes, or some of them.
    void Append(std::string_view more);
    // Adds count zero bytes and returns where they begin, for a reader to fill in place; the
    // pointer holds until the text next changes.
    char* Extend(std::size_t count);
    // Room for size bytes in all, so that appending up to them moves nothing.
    void Reserve(std::size_t size);
    // Drops all but the first size bytes, zeroing the rest.
    void Truncate(std::size_t size) noexcept;
    // Zeroes and frees the storage.
    void Clear() noexcept;

private:
    SecretText& Assign(std::string_view text);
    // Moves the text, and more after it, to new storage of capacity bytes.
    void MoveTo(std::size_t capacity, std::string_view more);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

bool operator==(const SecretText& a, std::string_view b) noexcept;

} // namespace kursofon
