// The run's mutex and condition variable on Linux: the C++ library's, which are the system's
// own (futexes) there.
#include "platform/sync.h"

#include <condition_variable>

namespace platform {

struct Mutex::State {
    std::mutex mutex;
};

Mutex::Mutex() : state_(std::make_unique<State>()) {}
Mutex::~Mutex() = default;

void Mutex::lock() {
    state_->mutex.lock();
}

void Mutex::unlock() {
    state_->mutex.unlock();
}

struct Condition::State {
    std::condition_variable condition;
};

Condition::Condition() : state_(std::make_unique<State>()) {}
Condition::~Condition() = default;

// The library's condition variable waits on a lock of its own mutex: one that adopts the held
// mutex for the wait and leaves it held after.
void Condition::wait(std::unique_lock<Mutex>& lock) {
    std::unique_lock<std::mutex> inner(lock.mutex()->state_->mutex, std::adopt_lock);
    state_->condition.wait(inner);
    inner.release();
}

bool Condition::wait_for(std::unique_lock<Mutex>& lock, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> inner(lock.mutex()->state_->mutex, std::adopt_lock);
    const bool woken = state_->condition.wait_for(inner, timeout) == std::cv_status::no_timeout;
    inner.release();
    return woken;
}

void Condition::notify_one() {
    state_->condition.notify_one();
}

void Condition::notify_all() {
    state_->condition.notify_all();
}

}  // namespace platform
