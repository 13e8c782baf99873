#pragma once

#include <memory>

namespace kursofon {

// Frees a C library's object with the library's own function, as a unique_ptr's deleter.
template <auto Free> struct FreeWith {
    template <typename T> void operator()(T* object) const { Free(object); }
};

// Owns one object of a C library (a curl handle, an SSL session, a GError, ...) and frees it with
// Free when it goes.
template <typename T, auto Free> using LibraryHandle = std::unique_ptr<T, FreeWith<Free>>;

} // namespace kursofon
