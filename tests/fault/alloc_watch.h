// Watches the program's own operator new while a test looks: the largest single request shows
// whether a decoder took pixel memory before it refused a picture; large requests can be made to
// fail.
#pragma once

#include <cstddef>

namespace faulttest {

class AllocWatch {
  public:
    AllocWatch();  // starts from zero
    ~AllocWatch();
    AllocWatch(const AllocWatch&) = delete;
    AllocWatch& operator=(const AllocWatch&) = delete;
    std::size_t Largest() const;  // bytes of the largest request since construction
};

// While it lives, every request to the throwing operator new above `bytes` throws
// std::bad_alloc, and the nothrow forms answer nullptr, as on a machine that has not that much
// memory left.
class RefuseAllocationsAbove {
  public:
    explicit RefuseAllocationsAbove(std::size_t bytes);
    ~RefuseAllocationsAbove();
    RefuseAllocationsAbove(const RefuseAllocationsAbove&) = delete;
    RefuseAllocationsAbove& operator=(const RefuseAllocationsAbove&) = delete;
};

}  // namespace faulttest
