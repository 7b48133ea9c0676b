// Watches the program's own operator new while a test looks: the largest single request shows
// whether a decoder took pixel memory before it refused a picture.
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

}  // namespace faulttest
