// Replaces the global operator new and delete of the test program (all forms but the aligned
// ones) with malloc and free, noting the largest request. Both halves are replaced, so
// AddressSanitizer sees matching malloc/free pairs.
#include "tests/fault/alloc_watch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> Watching{false};
std::atomic<std::size_t> LargestRequest{0};
constexpr std::size_t NoRefusal = static_cast<std::size_t>(-1);
std::atomic<std::size_t> RefusedAbove{NoRefusal};

void* Take(std::size_t size) {
    if (Watching.load(std::memory_order_relaxed)) {
        std::size_t seen = LargestRequest.load(std::memory_order_relaxed);
        while (size > seen && !LargestRequest.compare_exchange_weak(seen, size)) {
        }
    }
    return std::malloc(size == 0 ? 1 : size);
}

// The throwing forms: a request beyond the refusal throws before any memory is taken.
void* TakeOrThrow(std::size_t size) {
    if (size > RefusedAbove.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    if (void* p = Take(size))
        return p;
    throw std::bad_alloc();
}

}  // namespace

namespace faulttest {

AllocWatch::AllocWatch() {
    LargestRequest = 0;
    Watching = true;
}
AllocWatch::~AllocWatch() {
    Watching = false;
}
std::size_t AllocWatch::Largest() const {
    return LargestRequest.load();
}

RefuseAllocationsAbove::RefuseAllocationsAbove(std::size_t bytes) {
    RefusedAbove = bytes;
}
RefuseAllocationsAbove::~RefuseAllocationsAbove() {
    RefusedAbove = NoRefusal;
}

}  // namespace faulttest

void* operator new(std::size_t size) {
    return TakeOrThrow(size);
}
void* operator new[](std::size_t size) {
    return TakeOrThrow(size);
}
// The forms that answer nullptr, as pixel buffers are taken: refused the same way.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return size > RefusedAbove.load(std::memory_order_relaxed) ? nullptr : Take(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return size > RefusedAbove.load(std::memory_order_relaxed) ? nullptr : Take(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
