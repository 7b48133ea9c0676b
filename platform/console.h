// The console of a command-line program: whether its output is a terminal, and the request to
// stop (Ctrl-C, or the system's request to end).
#pragma once

#include <atomic>

namespace platform {

// True when standard output is a terminal that takes ClearLine (prepares it where it must be
// told first).
bool OutputIsTerminal();

// Back to the start of the line and blank it, on a terminal.
inline constexpr char ClearLine[] = "\r\x1b[K";

// From now on Ctrl-C and the system's request to end set `stop` (which must outlive the program)
// instead of ending the program at once.
void SetStopOnInterrupt(std::atomic<bool>& stop);

}  // namespace platform
