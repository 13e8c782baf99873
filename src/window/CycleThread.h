#pragma once

#include "cycle/CycleLog.h"

#include <QObject>

#include <functional>
#include <optional>
#include <thread>

namespace kursofon {

// Runs one poll cycle at a time on a thread of its own, so that the window's thread never waits on
// a server, and hands the cycle's record back on the thread that started it, as a queued call
// there: the window applies it between its other events. The cycle must not throw
// (RunPollCycle keeps its error in the record).
class CycleThread : public QObject {
    Q_OBJECT
public:
    using Cycle = std::function<CycleRecord()>;
    using Finished = std::function<void(CycleRecord)>;

    explicit CycleThread(Finished finished);
    // Waits for a running cycle to end; its record is dropped. The owner calls Wait first.
    ~CycleThread() override;
    CycleThread(const CycleThread&) = delete;
    CycleThread& operator=(const CycleThread&) = delete;

    // From the start of a cycle until its record has been handed over.
    bool Running() const { return worker_.joinable(); }

    // Starts cycle on a new thread; one must not be running. Throws std::system_error when no
    // thread can be made.
    void Start(Cycle cycle);

    // Waits for a running cycle to end and hands its record over at once, without the event loop:
    // for an end of the program that must not cut a send short. A stop request ends the wait
    // within StopCheckInterval, since every wait of the cycle looks at it.
    void Wait();

private:
    // Joins the worker and calls finished_ with its record; nothing when it has been handed over.
    void HandOver();

    Finished finished_;
    std::thread worker_;
    std::optional<CycleRecord> record_; // written by the worker before it ends, read after join
};

} // namespace kursofon
