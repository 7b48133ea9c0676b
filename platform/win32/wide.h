// The Win32 side's path boundary: paths travel through the program as UTF-8 and reach Windows as
// UTF-16, with the long-path form where a path is too long for the classic calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::win32 {

// UTF-8 to UTF-16; nothing when the bytes are not valid UTF-8.
std::optional<std::wstring> Widen(std::string_view utf8);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);

// The path for a W call: "\\?\" in front of the full path when it is longer than the classic
// limit, so that deep folders work without the system's long-path setting. Nothing when the path
// is not valid UTF-8 or names a device.
std::optional<std::wstring> SystemPath(std::string_view utf8);

// True when the last part of the path is one of the names Windows keeps for devices (CON, PRN,
// AUX, NUL, COM1 to COM9, LPT1 to LPT9), with or without an extension: such a "file" is a device
// in every folder.
bool IsDeviceName(std::string_view path);

}  // namespace platform::win32
