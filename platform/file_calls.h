// The few file calls each system makes in its own way, under the bookkeeping of InputFile,
// AtomicFile and the target folder's check (files.cpp). Inside the platform library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/files.h"

namespace platform::calls {

// A descriptor on Linux, a HANDLE on Windows.
using Handle = std::intptr_t;
constexpr Handle NoHandle = -1;  // also INVALID_HANDLE_VALUE's bits

// Closes an open handle and leaves NoHandle behind.
void Close(Handle& handle);

// Why the last failed call failed, as far as a user can act on it.
WriteError LastWriteError();

// A plain file opened to be read from start to end, and its size; NoHandle for anything else (a
// folder, a FIFO, a device) and for a file that cannot be opened.
Handle OpenPlainFile(const std::string& path, std::uint64_t& size);

// Reads at most `size` bytes: how many it read, 0 at the end of the file, -1 on an error.
std::ptrdiff_t ReadSome(Handle handle, void* into, std::size_t size);

// Everything the handle gives until its end (a pipe's writer closing its end is the end too);
// nothing when a read fails. Written once over ReadSome.
std::optional<std::string> ReadToEndOf(Handle handle);

// Goes back to the file's first byte and gives its size as it stands now.
std::optional<std::uint64_t> Rewind(Handle handle);

// Writes at most `size` bytes: how many it wrote, or 0 with `why` set.
std::size_t WriteSome(Handle handle, const void* data, std::size_t size, WriteError& why);

// Makes `folder` unless it exists; None when it is a folder afterwards. `made` tells whether this
// call made it.
WriteError MakeFolderForFiles(const std::string& folder, bool& made);

// What stands in the way of a new file at `finalPath` before any call is made; None when nothing.
WriteError CheckNewPath(const std::string& finalPath);

// A new file for the data of `finalPath` that has no name at all, where the system can make one;
// NoHandle otherwise.
Handle CreateUnnamed(const std::string& finalPath);

// A new file under the hidden name `path`, never an existing one.
struct NewFile {
    Handle handle = NoHandle;
    WriteError error = WriteError::None;  // why there is none; when `taken`, try another name
    bool taken = false;
    bool vanishes = false;  // the system deletes it with the process
};
NewFile CreateHidden(const std::string& path);

// Marks a new file as runnable where files carry such a mark.
WriteError MakeExecutable(Handle handle);

// Tells the system to delete the open file with its last handle; false where it cannot.
bool DeleteOnClose(Handle handle);

// Flushes the file's data to the disk.
bool Flush(Handle handle);

// Gives the finished file its final name, replacing what has that name, and closes it. On
// success `tempPath` is empty; on a failure it says why, and what is left of `handle` and
// `tempPath` is the caller's to discard. `vanishes` follows whether a killed process would still
// leave nothing behind.
WriteError MoveIntoPlace(Handle& handle, std::string& tempPath, const std::string& finalPath,
                         bool& vanishes);

}  // namespace platform::calls
