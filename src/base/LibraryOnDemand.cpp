#include "base/LibraryOnDemand.h"

#include "base/Errors.h"

#include <dlfcn.h>

#include <string>

namespace kursofon {
namespace {

std::string LoaderError() {
    const char* error = dlerror();
    return error ? error : "unknown error";
}

} // namespace

void* LibraryOnDemand::Address(const char* name) {
    void* handle = handle_.load();
    if (!handle) {
        // Opening twice at once only counts the library twice; it is never closed.
        handle = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            throw Exception("Cannot load " + std::string(soname_) + ": " + LoaderError());
        handle_.store(handle);
    }
    dlerror();
    void* address = dlsym(handle, name);
    if (!address)
        throw Exception("Cannot find " + std::string(name) + " in " + soname_ + ": " +
                        LoaderError());
    return address;
}

} // namespace kursofon
