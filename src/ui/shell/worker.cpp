/*
 * Runs posted jobs one at a time, in the order they were posted, on a single thread started in the
 * constructor. post, drain and loop share jobs_, busy_ and stopping_ under mutex_. wake_ tells the
 * thread about new work or a stop, and idle_ tells drain that a job has finished.
 */
#include "ui/shell/worker.h"

namespace zorvik::ui {

BackgroundWorker::BackgroundWorker() : thread_([this] { loop(); }) {}

BackgroundWorker::~BackgroundWorker() {
    {
        std::lock_guard lock(mutex_);
        // The thread leaves only once the queue is empty, so jobs already queued still run before
        // join() returns.
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void BackgroundWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void BackgroundWorker::drain() {
    std::unique_lock lock(mutex_);
    // busy_ covers the job that has been popped and is still running; without it, drain could
    // return while that last job is still executing.
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void BackgroundWorker::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return;  // stopping, nothing left
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // Set under the same lock as the pop, so drain never sees an empty queue while a
            // popped job is still running.
            busy_ = true;
        }
        try {
            job();
        } catch (...) {
            // Jobs report their own failures; one that escapes must not end the worker.
        }
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        // Notified after each job; drain's predicate re-checks the queue and busy_, so waking
        // early is harmless.
        idle_.notify_all();
    }
}

}  // namespace zorvik::ui
