// The picture pool: a queue, worker threads, and outcomes by ticket; without threads, Submit
// does the work itself, so a run has one way of handing out pictures whatever its threads.
#include "job/picture_pool.h"

#include <chrono>
#include <new>
#include <system_error>

// A count of 0 or below starts no worker. A failed start ends the loop but keeps the workers made
// so far.
PicturePool::PicturePool(int threads) {
    try {
        for (int i = 0; i < threads; ++i)
            workers_.emplace_back([this] { WorkLoop(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked for still work, and none works on the caller's thread.
    }
}

// quit_ is set under the lock before the wake, so no worker misses it. A worker that sees quit_
// returns without taking more queued work.
PicturePool::~PicturePool() {
    {
        std::lock_guard<platform::Mutex> lock(mutex_);
        quit_ = true;
    }
    workCv_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

// Every exception becomes an outcome: bad_alloc becomes TooLarge and anything else becomes the
// default outcome. No exception leaves a worker.
PictureOutcome PicturePool::Run(const Work& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        PictureOutcome outcome;
        outcome.load = image::LoadOutcome::TooLarge;  // more than the memory to be had
        return outcome;
    } catch (...) {
        return PictureOutcome{};  // not loaded
    }
}

// Without workers, the outcome is stored before Submit returns. unfinished_ is left untouched and
// IsDone is true at once.
void PicturePool::Submit(std::uint64_t ticket, Work work) {
    if (workers_.empty()) {
        const PictureOutcome outcome = Run(work);
        std::lock_guard<platform::Mutex> lock(mutex_);
        done_.emplace(ticket, outcome);
        return;
    }
    {
        std::lock_guard<platform::Mutex> lock(mutex_);
        queue_.emplace_back(ticket, std::move(work));
        // unfinished_ counts queued and running pictures. It drops only after the outcome is
        // stored.
        ++unfinished_;
    }
    workCv_.notify_one();
}

bool PicturePool::IsDone(std::uint64_t ticket) {
    std::lock_guard<platform::Mutex> lock(mutex_);
    return done_.count(ticket) > 0;
}

void PicturePool::AwaitFreeThread(const std::function<void()>& idle) {
    std::unique_lock<platform::Mutex> lock(mutex_);
    // With 4 workers and unfinished_ at 4, this waits until one finishes. Without workers, it
    // returns at once.
    while (!workers_.empty() && unfinished_ >= workers_.size()) {
        if (!idle) {
            doneCv_.wait(lock);
        } else if (!doneCv_.wait_for(lock, std::chrono::milliseconds(2))) {
            lock.unlock();
            idle();
            lock.lock();
        }
    }
}

PictureOutcome PicturePool::Await(std::uint64_t ticket, const std::function<void()>& idle) {
    std::unique_lock<platform::Mutex> lock(mutex_);
    for (;;) {
        auto found = done_.find(ticket);
        if (found != done_.end()) {
            const PictureOutcome outcome = found->second;
            // An outcome is erased once it is taken, so done_ holds only outcomes not yet
            // collected.
            done_.erase(found);
            return outcome;
        }
        if (!idle) {
            doneCv_.wait(lock);
            continue;
        }
        if (!doneCv_.wait_for(lock, std::chrono::milliseconds(2))) {
            lock.unlock();
            idle();
            lock.lock();
        }
    }
}

void PicturePool::WorkLoop() {
    for (;;) {
        std::pair<std::uint64_t, Work> task;
        {
            std::unique_lock<platform::Mutex> lock(mutex_);
            workCv_.wait(lock, [this] { return quit_ || !queue_.empty(); });
            if (quit_)
                return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // The work runs outside the lock, so Submit, the waiters and the other workers carry on
        // meanwhile.
        const PictureOutcome outcome = Run(task.second);
        {
            std::lock_guard<platform::Mutex> lock(mutex_);
            done_.emplace(task.first, outcome);
            --unfinished_;
        }
        // notify_all wakes both AwaitFreeThread and Await, which wait on different conditions.
        doneCv_.notify_all();
    }
}
