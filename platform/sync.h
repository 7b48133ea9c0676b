// A mutex and a condition variable for the hand-offs between a run's threads, on each system's
// cheapest: on Windows its slim reader/writer lock and condition variable, which wait in user
// space, where MinGW's thread library (behind std::mutex and std::condition_variable) builds them
// on kernel objects and every wait and wake-up is a call into the kernel (under Wine, a round
// trip through its server). Both work with std::unique_lock and std::lock_guard.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>

namespace platform {

class Condition;

class Mutex {
  public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    void unlock();

  private:
    friend class Condition;
    struct State;
    std::unique_ptr<State> state_;
};

class Condition {
  public:
    Condition();
    ~Condition();
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    // Releases `lock`'s mutex while it waits, and holds it again on return; may return without
    // a notification, as every condition variable may.
    void wait(std::unique_lock<Mutex>& lock);
    template <typename Predicate>
    void wait(std::unique_lock<Mutex>& lock, Predicate ready) {
        while (!ready())
            wait(lock);
    }
    // As wait, for at most `timeout`; false when the time ran out.
    bool wait_for(std::unique_lock<Mutex>& lock, std::chrono::milliseconds timeout);

    void notify_one();
    void notify_all();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
