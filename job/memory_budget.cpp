// The run's memory budget: a count of reserved bytes under a mutex, with threads served in turn.
#include "job/memory_budget.h"

#include <algorithm>
#include <utility>

#include "image/codec.h"
#include "job/defaults.h"
#include "platform/memory.h"
#include "platform/system.h"

std::uint64_t DefaultMemoryBudget() {
    // Without an answer from the system, the pixel limits' bound on the memory.
    const std::uint64_t physical = platform::PhysicalMemoryBytes();
    const std::uint64_t quarter = physical > 0 ? physical / 4 : image::DefaultLimits().maxBytes;
    return std::min<std::uint64_t>(quarter, std::uint64_t{DefaultMemoryCapMegabytes} << 20);
}

MemoryBudget::MemoryBudget(std::uint64_t bytes)
    : total_(bytes > 0 ? bytes : DefaultMemoryBudget()) {
    // What a finished picture gave back must really be free for the next one.
    platform::ReturnLargeBlocksWhenFreed();
}

std::uint64_t MemoryBudget::reserved() {
    std::lock_guard<platform::Mutex> lock(mutex_);
    return used_;
}

std::optional<MemoryBudget::Reservation> MemoryBudget::Acquire(std::uint64_t bytes) {
    if (bytes > total_)
        return std::nullopt;
    std::unique_lock<platform::Mutex> lock(mutex_);
    const std::uint64_t turn = nextTurn_++;
    changed_.wait(lock, [&] { return turn == serving_ && used_ + bytes <= total_; });
    used_ += bytes;
    ++serving_;
    lock.unlock();
    changed_.notify_all();  // the next turn may fit as well
    return Reservation(this, bytes);
}

std::optional<MemoryBudget::Reservation> MemoryBudget::TryAcquire(std::uint64_t bytes) {
    std::lock_guard<platform::Mutex> lock(mutex_);
    if (nextTurn_ != serving_ || used_ + bytes > total_)
        return std::nullopt;
    used_ += bytes;
    return Reservation(this, bytes);
}

void MemoryBudget::GiveBack(std::uint64_t bytes) noexcept {
    {
        std::lock_guard<platform::Mutex> lock(mutex_);
        used_ -= bytes;
    }
    changed_.notify_all();
}

MemoryBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

MemoryBudget::Reservation& MemoryBudget::Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        Release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void MemoryBudget::Reservation::Release() noexcept {
    if (budget_)
        budget_->GiveBack(bytes_);
    budget_ = nullptr;
    bytes_ = 0;
}
