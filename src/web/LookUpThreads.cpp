#include "web/LookUpThreads.h"

#include <pthread.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace kursofon {
namespace {

// At most 15 characters, as Linux keeps a thread's name.
constexpr const char* kLookUpName = "kursofon-lookup";

// The threads of this process that bear the look-ups' name; those it could not read count as
// none, so that the gate never shuts for good on an error of its own.
int RunningLookUps() noexcept {
    try {
        int count = 0;
        std::error_code error;
        for (std::filesystem::directory_iterator task("/proc/self/task", error), end;
             !error && task != end; task.increment(error)) {
            std::ifstream comm(task->path() / "comm");
            std::string name;
            if (std::getline(comm, name) && name == kLookUpName)
                ++count;
        }
        return count;
    } catch (...) {
        return 0;
    }
}

} // namespace

bool LookUpThreads::Admit() noexcept {
    if (RunningLookUps() > 0)
        return false;
    if (!ownName_) {
        std::array<char, 16> name{};
        if (pthread_getname_np(pthread_self(), name.data(), name.size()) != 0)
            return true; // unnamed, the look-up still runs; it only goes uncounted
        ownName_ = name;
    }
    pthread_setname_np(pthread_self(), kLookUpName);
    return true;
}

void LookUpThreads::Restore() noexcept {
    if (!ownName_)
        return;
    pthread_setname_np(pthread_self(), ownName_->data());
    ownName_.reset();
}

} // namespace kursofon
