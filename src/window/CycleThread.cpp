#include "window/CycleThread.h"

#include <utility>

namespace kursofon {

CycleThread::CycleThread(Finished finished) : finished_(std::move(finished)) {}

CycleThread::~CycleThread() {
    if (worker_.joinable())
        worker_.join();
}

void CycleThread::Start(Cycle cycle) {
    worker_ = std::thread([this, cycle = std::move(cycle)] {
        record_ = cycle();
        // Queued on this object's thread; dropped with the object if Wait has handed over first.
        QMetaObject::invokeMethod(this, &CycleThread::HandOver, Qt::QueuedConnection);
    });
}

void CycleThread::Wait() {
    HandOver();
}

void CycleThread::HandOver() {
    if (!worker_.joinable())
        return;
    worker_.join(); // after the record is written: at once, once the queued call has come
    CycleRecord record = std::move(*record_);
    record_.reset();
    finished_(std::move(record));
}

} // namespace kursofon
