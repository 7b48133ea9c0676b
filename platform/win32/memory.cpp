// Large blocks returned on free on Windows: the C runtime's malloc takes them from the process
// heap, which already does so, so there is nothing to set.
#include "platform/memory.h"

namespace platform {

void ReturnLargeBlocksWhenFreed() {
    // The Windows heap serves every block beyond its virtual-allocation threshold (512 KiB for a
    // 64-bit process) with VirtualAlloc of its own and releases it with VirtualFree when it is
    // freed; no thread keeps it.
}

}  // namespace platform
