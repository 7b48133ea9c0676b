// The run's mutex and condition variable on Windows: a slim reader/writer lock, held exclusively,
// and a condition variable over it. Both wait in user space while nothing contends, and Wine maps
// their waits onto Linux futexes rather than its server.
#include "platform/sync.h"

#include <windows.h>

#include <algorithm>

namespace platform {

struct Mutex::State {
    SRWLOCK lock = SRWLOCK_INIT;
};

Mutex::Mutex() : state_(std::make_unique<State>()) {}
Mutex::~Mutex() = default;

void Mutex::lock() {
    AcquireSRWLockExclusive(&state_->lock);
}

void Mutex::unlock() {
    ReleaseSRWLockExclusive(&state_->lock);
}

struct Condition::State {
    CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
};

Condition::Condition() : state_(std::make_unique<State>()) {}
Condition::~Condition() = default;

void Condition::wait(std::unique_lock<Mutex>& lock) {
    SleepConditionVariableSRW(&state_->condition, &lock.mutex()->state_->lock, INFINITE, 0);
}

bool Condition::wait_for(std::unique_lock<Mutex>& lock, std::chrono::milliseconds timeout) {
    const auto ms = std::max<std::chrono::milliseconds::rep>(timeout.count(), 0);
    const DWORD wait = ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
    return SleepConditionVariableSRW(&state_->condition, &lock.mutex()->state_->lock, wait, 0) ||
           GetLastError() != ERROR_TIMEOUT;
}

void Condition::notify_one() {
    WakeConditionVariable(&state_->condition);
}

void Condition::notify_all() {
    WakeAllConditionVariable(&state_->condition);
}

}  // namespace platform
