// What the program asks of the system about itself and its user: its own file, the user's
// folders, the machine's memory and name, and whether a process still runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/files.h"

namespace platform {

// The full path of the running program's file, or "" when the system does not tell it.
std::string ProgramPath();

// The identity of the running program's file (platform/files.h), even when the file has been
// replaced or removed since it started.
std::optional<FileIdentity> ProgramIdentity();

// The user's home folder: $HOME, else the user's entry in the password database. Empty when
// neither tells one. No trailing separator.
std::string UserHomeFolder();

// The folder for the user's settings: $XDG_CONFIG_HOME when it is an absolute path, else the
// home folder's ".config". Empty when not even a home folder is known. No trailing separator.
std::string UserConfigFolder();

// The folder for this program's settings inside UserConfigFolder(), named as the system's custom
// has it: "pixelquetscher" on Linux, "Pixelquetscher" (%APPDATA%\Pixelquetscher) on Windows.
// Empty when UserConfigFolder() is. No trailing separator.
std::string ProgramConfigFolder();

// The folder for the user's own data (where the file managers look for the user's actions):
// $XDG_DATA_HOME when it is an absolute path, else the home folder's ".local/share". Empty when
// not even a home folder is known. No trailing separator.
std::string UserDataFolder();

// The machine's physical memory in bytes; 0 when the system does not tell it.
std::uint64_t PhysicalMemoryBytes();

// The family of system the program runs on, "posix" or "windows" (a Windows build under Wine is
// "windows").
const char* SystemFamily();

// This process's id.
unsigned long CurrentProcessId();

// The machine's name on the network as the system tells it ("" when it tells none).
std::string MachineName();

// True only when no process with this id exists on this machine now. A process the user may not
// examine, or one whose state cannot be told, counts as running.
bool ProcessHasEnded(unsigned long processId);

}  // namespace platform
