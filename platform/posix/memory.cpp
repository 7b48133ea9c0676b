// Large blocks returned on free, through glibc's mallopt (POSIX systems with glibc).
#include "platform/memory.h"

#include <malloc.h>

namespace platform {

void ReturnLargeBlocksWhenFreed() {
    // A fixed threshold also stops glibc from raising it as large blocks are freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

}  // namespace platform
