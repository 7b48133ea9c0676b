// Path rules of Windows: '\' and '/' both separate, a path may start with a drive ("C:", "C:\")
// or a share ("\\server\share\"), and the program writes '\'.
#include "platform/paths.h"

#include <windows.h>

#include <filesystem>
#include <system_error>

#include "wide.h"

namespace platform {

namespace {

using win32::Narrow;
using win32::Widen;

// The length of the root at the start of the path: "C:\" 3, "C:" 2, "\" 1, "\\server\share\"
// all of it; 0 for a relative path.
std::size_t RootLength(std::string_view path) {
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // \\server\share\ or \\?\C:\ : two more parts belong to the root.
        std::size_t at = 2;
        for (int part = 0; part < 2 && at < path.size(); ++part) {
            while (at < path.size() && !IsSeparator(path[at]))
                ++at;
            if (at < path.size())
                ++at;
        }
        return at;
    }
    if (path.size() >= 2 && path[1] == ':') {
        if (path.size() >= 3 && IsSeparator(path[2]))
            return 3;
        return 2;
    }
    if (!path.empty() && IsSeparator(path[0]))
        return 1;
    return 0;
}

std::filesystem::path ToPath(const std::string& utf8) {
    return std::filesystem::path(Widen(utf8).value_or(std::wstring()));
}

// "\\?\C:\x" back to "C:\x" and "\\?\UNC\server\share" to "\\server\share" for the program's
// eyes: the long form is for the calls alone.
std::wstring WithoutLongPrefix(std::wstring path) {
    if (path.starts_with(LR"(\\?\UNC\)"))
        return LR"(\\)" + path.substr(8);
    if (path.starts_with(LR"(\\?\)"))
        return path.substr(4);
    return path;
}

}  // namespace

const char PathSeparator = '\\';

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

const bool PathsHaveDrives = true;

NameFault FaultInName(std::string_view name, bool start) {
    for (char c : name) {
        if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
            return {NameFault::Kind::Character, std::string(1, c)};
        if (static_cast<unsigned char>(c) < 0x20)
            return {NameFault::Kind::Control, {}};
    }
    // The start of a name is a device's name only once its extension has begun ("CON." but
    // not "CON", which may go on as "CONTRA.jpg").
    const std::size_t dot = name.find('.');
    if ((start && dot == std::string_view::npos) || !win32::IsDeviceName(name))
        return {};
    std::string_view device = name.substr(0, dot);
    while (!device.empty() && device.back() == ' ')
        device.remove_suffix(1);
    return {NameFault::Kind::Reserved, std::string(device)};
}

bool IsAbsolutePath(std::string_view path) {
    // "\x" (the current drive's root), "\\server\share" and any path naming a drive ("C:\x",
    // and "C:x", which leaves the current folder for drive C's) all start elsewhere.
    return RootLength(path) > 0;
}

std::string FolderOf(std::string_view path) {
    const std::size_t root = RootLength(path);
    std::size_t end = path.size();
    while (end > root && !IsSeparator(path[end - 1]))
        --end;
    if (end == 0)
        return ".";
    // The separators before the name go, but never the root's own.
    while (end > root && IsSeparator(path[end - 1]))
        --end;
    if (end <= root)
        return std::string(path.substr(0, root));
    return std::string(path.substr(0, end));
}

std::string WithoutTrailingSeparators(std::string path) {
    const std::size_t root = RootLength(path);
    while (path.size() > std::max<std::size_t>(root, 1) && IsSeparator(path.back()))
        path.pop_back();
    return path;
}

std::string AbsolutePath(const std::string& path) {
    const std::optional<std::wstring> wide = Widen(path.empty() ? "." : path);
    if (!wide)
        return std::string();
    const DWORD needed = GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return std::string();
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide->c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return std::string();
    full.resize(length);
    return Narrow(full);
}

std::optional<std::string> CanonicalFolder(const std::string& path) {
    const std::optional<std::wstring> wide = win32::SystemPath(path);
    if (!wide)
        return std::nullopt;
    // The folder opened, links and junctions followed, and its final path asked of the system.
    HANDLE folder =
        CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    std::wstring final(MAX_PATH, L'\0');
    DWORD length = 0;
    if (GetFileInformationByHandle(folder, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        length = GetFinalPathNameByHandleW(folder, final.data(), static_cast<DWORD>(final.size()),
                                           FILE_NAME_NORMALIZED);
        if (length >= final.size()) {
            final.resize(length + 1);
            length = GetFinalPathNameByHandleW(
                folder, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
        }
    }
    CloseHandle(folder);
    if (length == 0 || length >= final.size())
        return std::nullopt;
    final.resize(length);
    return WithTrailingSeparator(Narrow(WithoutLongPrefix(final)));
}

std::string ResolvedPath(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const std::string absolute = AbsolutePath(path);
    const fs::path given = ToPath(absolute.empty() ? path : absolute);
    fs::path resolved = fs::weakly_canonical(given, error);
    if (error)
        resolved = given.lexically_normal();
    return WithoutTrailingSeparators(Narrow(WithoutLongPrefix(resolved.native())));
}

std::optional<std::string> CurrentFolder() {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0)
        return std::nullopt;
    std::wstring folder(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, folder.data());
    if (length == 0 || length >= needed)
        return std::nullopt;
    folder.resize(length);
    return WithTrailingSeparator(Narrow(WithoutLongPrefix(folder)));
}

}  // namespace platform
