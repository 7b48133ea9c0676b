// The process's memory as the run's budget sees it: large blocks go back to the system as soon
// as they are freed, so that what a finished picture held is not kept by the thread that decoded
// it.
#pragma once

namespace platform {

// From the first call on, every block of a mebibyte or more is taken from the system on its own
// and given back when freed. Without this the C library keeps freed blocks of up to 32 MiB for
// the thread that freed them, and eight threads keep a finished picture each beside the one in
// hand. Safe to call more than once and from any thread.
void ReturnLargeBlocksWhenFreed();

}  // namespace platform
