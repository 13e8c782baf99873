#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <thread>
#include <utility>

namespace kursofon {

// Runs one piece of work at a time on a thread of its own, so that the window's thread never
// waits on a server or a store, and hands its result back on the thread that made this object, as
// a queued call there: the window takes it between its other events. The work must not throw
// (it keeps its errors in its result).
template <typename Result> class WorkerThread {
public:
    using Work = std::function<Result()>;
    using Finished = std::function<void(Result)>;

    explicit WorkerThread(Finished finished) : finished_(std::move(finished)) {}
    // Waits for running work to end; its result is dropped. The owner calls Wait first.
    ~WorkerThread() {
        if (worker_.joinable())
            worker_.join();
    }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // From the start of the work until its result has been handed over.
    bool Running() const { return worker_.joinable(); }

    // Starts work on a new thread; none may be running. Throws std::system_error when no thread
    // can be made.
    void Start(Work work) {
        worker_ = std::thread([this, work = std::move(work)] {
            result_ = work();
            // Dropped with the receiver if Wait has handed over first.
            const auto handOver = [this] { HandOver(); };
            QMetaObject::invokeMethod(&receiver_, handOver, Qt::QueuedConnection);
        });
    }

    // Waits for running work to end and hands its result over at once, without the event loop:
    // for an end of the program that must not cut the work short. A stop request ends a poll
    // cycle's wait within StopCheckInterval, since every wait of the cycle looks at it.
    void Wait() { HandOver(); }

private:
    // Joins the worker and calls finished_ with its result; nothing when it has been handed over.
    void HandOver() {
        if (!worker_.joinable())
            return;
        worker_.join(); // at once, once the queued call has come: the result is written
        Result result = std::move(*result_);
        result_.reset();
        finished_(std::move(result));
    }

    Finished finished_;
    QObject receiver_; // of the queued calls, on the thread that made this object
    std::thread worker_;
    std::optional<Result> result_; // written by the worker before it ends, read after join
};

} // namespace kursofon
