#pragma once

#include <atomic>

namespace kursofon {

// A shared library that is opened the first time one of its functions is wanted, and stays open
// to the end. The network libraries come this way: loading them and everything they pull in takes
// longer than showing the window, which needs none of them before its first cycle.
class LibraryOnDemand {
public:
    // soname: the library's file name as the dynamic loader knows it, e.g. "libcurl.so.4".
    explicit constexpr LibraryOnDemand(const char* soname) : soname_(soname) {}

    // The function called name, opening the library first if need be. Throws Exception naming
    // the library and the loader's reason when either cannot be found.
    template <typename Function> Function Get(const char* name) {
        return reinterpret_cast<Function>(Address(name));
    }

private:
    void* Address(const char* name);

    const char* soname_;
    std::atomic<void*> handle_ = nullptr;
};

} // namespace kursofon

// Defines the C function name as a forwarder to the one of the same name in library, so that
// callers use the library's own header and names, unaware that it is loaded on demand. Hidden,
// so that the program never offers the forwarder to the library itself or anyone else.
#define KURSOFON_FORWARD_ON_DEMAND(library, result, name, parameters, arguments)                   \
    extern "C" __attribute__((visibility("hidden"))) result name parameters {                      \
        static const auto function = (library).Get<result(*) parameters>(#name);                   \
        return function arguments;                                                                 \
    }
