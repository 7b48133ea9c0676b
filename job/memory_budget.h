// The memory budget of a run: before a picture is decoded it reserves the working memory its
// decode will take, waits while the other pictures' reservations leave too little, and is refused
// when it alone needs more than the whole budget. One budget is shared by every thread of a run.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/sync.h"

class MemoryBudget {
  public:
    // `bytes` of 0 takes DefaultMemoryBudget().
    explicit MemoryBudget(std::uint64_t bytes = 0);
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    std::uint64_t total() const { return total_; }
    // Bytes held by reservations now.
    std::uint64_t reserved();

    // Bytes held for one picture; given back when it is released, replaced or destroyed,
    // whatever became of the picture.
    class Reservation {
      public:
        Reservation() = default;
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        ~Reservation() { Release(); }
        std::uint64_t bytes() const { return bytes_; }
        void Release() noexcept;

      private:
        friend class MemoryBudget;
        Reservation(MemoryBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
        MemoryBudget* budget_ = nullptr;
        std::uint64_t bytes_ = 0;
    };

    // Takes `bytes`, waiting until they fit beside the other reservations. Threads are served in
    // the order they asked, so a large picture is not passed over for ever by small ones. Nothing,
    // at once, when `bytes` alone exceed the whole budget. A thread must not wait here while it
    // holds a reservation of its own (it could wait for itself): release or replace it first.
    std::optional<Reservation> Acquire(std::uint64_t bytes);
    // Takes `bytes` only when they fit now and nobody waits before.
    std::optional<Reservation> TryAcquire(std::uint64_t bytes);

  private:
    void GiveBack(std::uint64_t bytes) noexcept;

    const std::uint64_t total_;
    platform::Mutex mutex_;
    platform::Condition changed_;
    std::uint64_t used_ = 0;
    std::uint64_t nextTurn_ = 0;  // the turn the next thread to ask gets
    std::uint64_t serving_ = 0;   // the turn whose thread may take its bytes
};

// A quarter of the physical memory, at most DefaultMemoryCapMegabytes (job/defaults.h).
std::uint64_t DefaultMemoryBudget();
