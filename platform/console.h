// The console of a command-line program: its text, whether its output is a terminal, and the
// request to stop (Ctrl-C, or the system's request to end).
#pragma once

#include <atomic>
#include <string_view>

namespace platform {

// The two streams a command-line program writes to.
enum class Stream { Output, Error };

// Writes UTF-8 text, each line ending in '\n', to standard output or standard error, at once. A
// console gets the characters themselves (every name and umlaut shows, whatever its code page); a
// file or a pipe gets the UTF-8 bytes. Lines end as the system's text files end (LineEnd).
void WriteText(Stream stream, std::string_view text);

// How WriteText ends a line: "\n", or "\r\n" on Windows.
extern const char LineEnd[];

// True when standard output is a terminal, which takes ClearLine through WriteText.
bool OutputIsTerminal();

// Back to the start of the line and blank it, on a terminal (a Windows console gets it carried
// out by WriteText, escape sequences or not).
inline constexpr char ClearLine[] = "\r\x1b[K";

// From now on Ctrl-C and the system's request to end set `stop` (which must outlive the program)
// instead of ending the program at once.
void SetStopOnInterrupt(std::atomic<bool>& stop);

}  // namespace platform
