// The run's mutex and condition variable: a waiter wakes when told and holds the mutex again, a
// wait with a time limit says whether it was woken, and the mutex keeps two threads' updates
// apart.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/sync.h"

using namespace std::chrono_literals;

TEST(Sync, WaitersWakeWhenToldAndHoldTheMutexAgain) {
    platform::Mutex mutex;
    platform::Condition ready;
    int stage = 0;
    std::thread other([&] {
        std::unique_lock<platform::Mutex> lock(mutex);
        ready.wait(lock, [&] { return stage == 1; });
        stage = 2;  // under the mutex again
        lock.unlock();
        ready.notify_all();
    });
    {
        std::lock_guard<platform::Mutex> lock(mutex);
        stage = 1;
    }
    ready.notify_one();
    std::unique_lock<platform::Mutex> lock(mutex);
    ready.wait(lock, [&] { return stage == 2; });
    EXPECT_EQ(stage, 2);
    lock.unlock();
    other.join();
}

TEST(Sync, TimedWaitSaysWhetherItWasWoken) {
    platform::Mutex mutex;
    platform::Condition condition;
    std::unique_lock<platform::Mutex> lock(mutex);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(condition.wait_for(lock, 20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 15ms);
    EXPECT_TRUE(lock.owns_lock());

    // The other thread gets the mutex only once this one waits, so its notification comes
    // during the wait, long before the limit.
    bool told = false;
    std::thread other([&] {
        std::lock_guard<platform::Mutex> inner(mutex);
        told = true;
        condition.notify_one();
    });
    const auto before = std::chrono::steady_clock::now();
    bool woken = false;
    while (!told)
        woken = condition.wait_for(lock, 60s);
    EXPECT_TRUE(woken);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);
    lock.unlock();
    other.join();
}

TEST(Sync, TheMutexKeepsUpdatesApart) {
    platform::Mutex mutex;
    long count = 0;
    auto add = [&] {
        for (int i = 0; i < 100000; ++i) {
            std::lock_guard<platform::Mutex> lock(mutex);
            ++count;
        }
    };
    std::thread a(add);
    std::thread b(add);
    a.join();
    b.join();
    EXPECT_EQ(count, 200000);
}
