#pragma once

#include "base/StopRequest.h"

#include <chrono>
#include <thread>

namespace kursofon::test {

// Asks the program to stop after a moment, from a thread of its own as a signal would come
// while the test's thread waits in the network; takes the request back when it goes.
class StopSoon {
public:
    explicit StopSoon(std::chrono::milliseconds after = std::chrono::milliseconds(300))
        : thread_([after] {
              std::this_thread::sleep_for(after);
              RequestStop();
          }) {}
    ~StopSoon() {
        thread_.join();
        WithdrawStopRequest();
    }
    StopSoon(const StopSoon&) = delete;
    StopSoon& operator=(const StopSoon&) = delete;

private:
    std::thread thread_;
};

} // namespace kursofon::test
