// UTF-8 and UTF-16 conversion, long paths and device names for the Win32 calls.
#include "wide.h"

#include <windows.h>

#include <array>

namespace platform::win32 {

// Counts the UTF-16 units with a first call that writes nothing, then converts into a string of
// exactly that size. MB_ERR_INVALID_CHARS makes the count zero for any invalid byte, so bad input
// yields nothing rather than replacement characters.
std::optional<std::wstring> Widen(std::string_view utf8) {
    if (utf8.empty())
        return std::wstring();
    const int size = static_cast<int>(utf8.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string Narrow(std::wstring_view utf16) {
    if (utf16.empty())
        return std::string();
    const int size = static_cast<int>(utf16.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    // A failed conversion gives an empty string, the same result as empty input.
    if (length <= 0)
        return std::string();
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

bool IsDeviceName(std::string_view path) {
    // Keeps only what follows the last backslash, slash or colon, so "C:\dir\con.txt" leaves
    // "con.txt", cut to "con", upper-cased to "CON": a device.
    const auto slash = path.find_last_of("\\/:");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Windows ignores what follows the first dot, and trailing spaces before it.
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    auto upper = [](char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    };
    // Only ASCII letters are upper-cased, byte by byte, so the multibyte superscripts pass
    // unchanged.
    std::string key;
    for (char c : name)
        key += upper(c);
    static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    for (std::string_view device : plain)
        if (key == device)
            return true;
    // "LPT0" is four long but fails the digit test, so it is an ordinary name.
    if (key.size() == 4 && (key.starts_with("COM") || key.starts_with("LPT")))
        return key[3] >= '1' && key[3] <= '9';
    // The superscript digits ¹ ² ³ count as well.
    if (key.size() == 5 && (key.starts_with("COM") || key.starts_with("LPT")))
        return key.substr(3) == "\xC2\xB9" || key.substr(3) == "\xC2\xB2" ||
               key.substr(3) == "\xC2\xB3";
    return false;
}

std::optional<std::wstring> SystemPath(std::string_view utf8) {
    if (IsDeviceName(utf8))
        return std::nullopt;
    std::optional<std::wstring> wide = Widen(utf8);
    if (!wide)
        return std::nullopt;
    // MAX_PATH less room for an 8.3 name, as CreateDirectoryW counts it.
    if (wide->size() < MAX_PATH - 12 || wide->starts_with(LR"(\\?\)"))
        return wide;
    // The first call returns the size with its terminator, the second the length without it. A
    // length of zero or at least `needed` falls back to the plain form.
    const DWORD needed = GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return wide;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide->c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return wide;
    full.resize(length);
    // "\\server\share\x" becomes "\\?\UNC\server\share\x": its two leading backslashes give way to
    // the UNC prefix.
    if (full.starts_with(LR"(\\)"))
        return LR"(\\?\UNC\)" + full.substr(2);
    // A 300-character "D:\a\..." becomes "\\?\D:\a\...".
    return LR"(\\?\)" + full;
}

}  // namespace platform::win32
